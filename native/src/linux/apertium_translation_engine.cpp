#include "linux/apertium_translation_engine.h"

#include "core/log.h"
#include "linux/piped_run.h"

namespace velmora::native::linux_platform {
namespace {

// The list of a few dozen mode names is small; more is not a listing.
constexpr std::size_t kMaxListingBytes = 65'536;

const char* reason(blocking::PipedRunError error) {
  switch (error) {
    case blocking::PipedRunError::spawn_failed: return "spawn";
    case blocking::PipedRunError::timed_out: return "timeout";
    case blocking::PipedRunError::output_too_large: return "output-too-large";
    case blocking::PipedRunError::io_failed: return "io";
  }
  return "unknown";
}

}  // namespace

ApertiumTranslationEngine::ApertiumTranslationEngine()
    : program_(blocking::find_in_path("apertium").value_or(std::string())) {}

std::set<std::string> ApertiumTranslationEngine::installed_modes() const {
  std::set<std::string> modes;
  if (program_.empty()) return modes;
  auto listed = blocking::run_piped({program_, {"-l"}}, {}, kTranslationTimeout, kMaxListingBytes);
  if (!listed || !listed->exit.success()) return modes;
  std::string_view rest = listed->output;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    const std::size_t first = line.find_first_not_of(" \t");
    const std::size_t last = line.find_last_not_of(" \t\r");
    if (first != std::string_view::npos) modes.emplace(line.substr(first, last - first + 1));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return modes;
}

std::expected<std::string, screenshot::TranslationEngineError> ApertiumTranslationEngine::translate(
    const std::string& mode, const std::string& text, std::size_t max_output_bytes) const {
  const auto failed = std::unexpected(screenshot::TranslationEngineError::failed);
  if (program_.empty()) return failed;
  // -u leaves unknown words plain instead of marking them with '*'.
  auto run = blocking::run_piped({program_, {"-u", mode}}, text, kTranslationTimeout, max_output_bytes);
  if (!run) {
    core::log::line("translation-failed", {{"mode", mode}, {"reason", reason(run.error())}});
    return failed;
  }
  if (!run->exit.success()) {
    core::log::line("translation-failed", {{"mode", mode}, {"reason", "exit"}});
    return failed;
  }
  if (run->output.empty()) return failed;
  return std::move(run->output);
}

}  // namespace velmora::native::linux_platform
