#include "commands/app_state.h"

namespace velmora::commands {

CommandError from_capture_session_error(state::CaptureSessionError error, bool replacing) {
  switch (error) {
    case state::CaptureSessionError::store_unusable:
      return CommandError(PublicErrorCode::internal, "Capture state is temporarily unavailable.", true);
    case state::CaptureSessionError::no_context:
    case state::CaptureSessionError::display_set_changed:
      break;
  }
  return CommandError(PublicErrorCode::invalid_target,
                      replacing ? "The capture display layout is no longer active."
                                : "The capture selection or display layout is no longer active.",
                      true);
}

std::shared_ptr<state::DesktopShell> AppState::desktop() const {
  auto installed = shell.get();
  return installed ? *installed : nullptr;
}

void AppState::emit_history_updated() const {
  if (auto shell = desktop()) shell->emit("history-updated", nullptr);
}

std::expected<state::CaptureContextPayload, CommandError> AppState::active_context() const {
  auto context = capture_session.context();
  if (!context) return std::unexpected(from_capture_session_error(context.error(), false));
  return std::move(*context);
}

std::expected<void, CommandError> AppState::set_active_context(state::CaptureContextPayload context) {
  auto replaced = capture_session.replace_context(std::move(context));
  if (!replaced) return std::unexpected(from_capture_session_error(replaced.error(), true));
  return {};
}

}  // namespace velmora::commands
