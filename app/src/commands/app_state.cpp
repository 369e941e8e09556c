/*
 * Gives command bodies the shell and the live capture context, and turns the context store's
 * errors into command errors. Reading and replacing the context share one mapping, which differs
 * only in the message for a lost session or a changed display.
 */
#include "commands/app_state.h"

namespace velmora::commands {

CommandError from_capture_session_error(capture::capture_session::CaptureSessionError error, bool replacing) {
  switch (error) {
    case capture::capture_session::CaptureSessionError::Unavailable:
      return CommandError(PublicErrorCode::internal, "Capture state is temporarily unavailable.", true);
    case capture::capture_session::CaptureSessionError::NoSession:
    case capture::capture_session::CaptureSessionError::DisplayMismatch:
      // Both cases leave the switch for the shared invalid_target answer, whose message depends on
      // replacing.
      break;
  }
  return CommandError(PublicErrorCode::invalid_target,
                      replacing ? "The capture display layout is no longer active."
                                : "The capture selection or display layout is no longer active.",
                      true);
}

std::shared_ptr<shell::DesktopShell> AppState::desktop() const {
  auto installed = shell.get();
  // Nothing installed and an installed null pointer both come back as null.
  return installed ? *installed : nullptr;
}

void AppState::emit_history_updated() const {
  // The local shared pointer keeps the shell alive until emit returns.
  if (auto shell = desktop()) shell->emit("history-updated", nullptr);
}

std::expected<platform::types::CaptureContextPayload, CommandError> AppState::active_context() const {
  auto context = capture_session.context();
  if (!context) return std::unexpected(from_capture_session_error(context.error(), false));
  return std::move(*context);
}

std::expected<void, CommandError> AppState::set_active_context(platform::types::CaptureContextPayload context) {
  auto replaced = capture_session.replace_context(std::move(context));
  if (!replaced) return std::unexpected(from_capture_session_error(replaced.error(), true));
  return {};
}

}  // namespace velmora::commands
