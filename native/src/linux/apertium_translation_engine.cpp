/*
 * Runs the external apertium program once per translation, with the text on its standard input and
 * its output as the result. The program's path is looked up once in the constructor, and an empty
 * path stands for a missing program. Each failure in translate reaches the caller as the same
 * error; only the log lines tell a run that broke off from one that ended with a bad exit status.
 */
#include "linux/apertium_translation_engine.h"

#include "core/log.h"
#include "core/offline_translation.h"
#include "linux/piped_run.h"

namespace velmora::native::linux_platform {
namespace {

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
  return core::offline_translation::installed_modes(program_);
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
  // The program ran to its end but reported an error, so whatever it wrote is dropped.
  if (!run->exit.success()) {
    core::log::line("translation-failed", {{"mode", mode}, {"reason", "exit"}});
    return failed;
  }
  // Empty output is a failure even after a successful exit, so a returned value is never an empty
  // string.
  if (run->output.empty()) return failed;
  // A member is not moved implicitly on return; without std::move the text would be copied.
  return std::move(run->output);
}

}  // namespace velmora::native::linux_platform
