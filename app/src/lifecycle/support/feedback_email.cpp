/*
 * Opens a mail link to the support address on behalf of the settings window. The command refuses
 * other callers first, then runs the opener on the blocking executor and turns a false result into
 * a command error. A process-wide atomic pointer can replace the desktop opener.
 */
#include "lifecycle/support/feedback_email.h"

#include <atomic>

#include "core/run_on.h"

namespace velmora::lifecycle::support {

namespace {

using bridge::CommandError;
using bridge::PublicErrorCode;

CommandError wrong_window() {
  return CommandError(PublicErrorCode::permission_denied, "Email feedback is only available from Settings.", false);
}
CommandError not_opened() {
  return CommandError(PublicErrorCode::internal, "The email application could not be opened.", true);
}

std::atomic<UrlOpener> opener_override{nullptr};

}  // namespace

std::string feedback_url() { return "mailto:" + std::string(kSupportEmail); }

void set_url_opener_for_testing(UrlOpener opener) { opener_override.store(opener); }

asio::awaitable<bridge::CommandResult<void>> open_feedback_email(bridge::CallingWindow caller,
                                                                   asio::any_io_executor blocking) {
  // Checked before any work is queued, so a refused window starts no application.
  if (caller.label != "settings") co_return std::unexpected(wrong_window());
  // Named before the await: g++ 12 mishandles lambda temporaries inside co_await.
  auto launch = [] {
    // Loaded once, so the null test and the call see the same pointer even if it is replaced
    // meanwhile. The load happens when the job runs, not when the command is started.
    UrlOpener opener = opener_override.load();
    return opener != nullptr ? opener(feedback_url()) : open_url_on_desktop(feedback_url());
  };
  const bool opened = co_await core::async::run_on(std::move(blocking), std::move(launch));
  if (!opened) co_return std::unexpected(not_opened());
  co_return bridge::CommandResult<void>{};
}

}  // namespace velmora::lifecycle::support
