/*
 * Opens a mailto link for the settings window and reports how it went. The caller's label is
 * checked first, then the open is posted to the main thread, and the calling thread waits on a
 * future for the answer.
 */
#include "support/feedback_email.h"

#include <future>

#include "commands/app_state.h"

namespace velmora::support {

namespace {

using commands::CommandError;
using commands::PublicErrorCode;

CommandError wrong_window() {
  // The last argument marks the error as not recoverable: repeating the command from the same
  // window gives the same refusal.
  return CommandError(PublicErrorCode::permission_denied, "Email feedback is only available from Settings.", false);
}
CommandError not_opened() {
  return CommandError(PublicErrorCode::internal, "The email application could not be opened.", true);
}

}  // namespace

std::string feedback_url() { return "mailto:" + std::string(kSupportEmail); }

commands::CommandResult<void> open_feedback_email(commands::AppStatePtr state, commands::CallingWindow caller) {
  if (caller.label != "settings") return std::unexpected(wrong_window());
  auto shell = state->desktop();
  if (!shell) return std::unexpected(not_opened());
  // Shared between this function and the posted task, which sets exactly one answer on whichever
  // branch it takes.
  auto answer = std::make_shared<std::promise<std::expected<void, CommandError>>>();
  auto outcome = answer->get_future();
  bool posted = shell->run_on_main([answer, label = caller.label] {
    // Checked again where the work happens, as the caller could be re-labelled.
    if (label != "settings") {
      answer->set_value(std::unexpected(wrong_window()));
      return;
    }
    if (open_url_on_desktop(feedback_url())) answer->set_value({});
    else answer->set_value(std::unexpected(not_opened()));
  });
  // Without a posted task nothing would set the answer, so this must return before the wait.
  if (!posted) return std::unexpected(not_opened());
  try {
    return outcome.get();
  } catch (const std::future_error&) {
    return std::unexpected(not_opened());  // the main loop dropped the task
  }
}

}  // namespace velmora::support
