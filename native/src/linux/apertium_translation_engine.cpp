#include "linux/apertium_translation_engine.h"

#include <cstdlib>
#include <filesystem>

#include "core/log.h"
#include "linux/piped_run.h"

namespace velmora::native::linux_platform {
namespace {

namespace fs = std::filesystem;

// Longer file names are not a language pair's mode.
constexpr std::size_t kMaxModeName = 256;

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
  // What `apertium -l` prints, read the way that script reads it: the names of
  // the mode files in its data folder. Running the script for it would start
  // a shell and a dozen helpers before every translation.
  std::error_code error;
  const char* configured = std::getenv("APERTIUM_DATADIR");
  fs::path data = configured != nullptr && *configured != '\0' ? fs::path(configured) : fs::path();
  if (data.empty()) {
    // Through links such as /bin -> usr/bin to the folder it was installed in.
    const fs::path program = fs::weakly_canonical(program_, error);
    if (error) return modes;
    data = program.parent_path().parent_path() / "share" / "apertium";
  }
  for (fs::directory_iterator it(data / "modes", error), end; !error && it != end; it.increment(error)) {
    const fs::path& file = it->path();
    if (file.extension() == ".mode" && file.stem().string().size() < kMaxModeName) modes.emplace(file.stem().string());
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
