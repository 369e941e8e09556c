/*
 * Carries out the window commands that close, discard or cancel screenshot work, serve frozen
 * frames and suggest a file name. Closing and discarding first check the owner, then ask the
 * completion store whether an output stands in the way, and only then clear the per-session stores
 * through one shared routine. Cancelling starts from the operation store instead, which yields the
 * sessions to clean up. Store errors are turned into public command errors on the way out, except
 * when a capture session's windows close, where failures are dropped.
 */
#include "capture/session/session_commands.h"

#include <algorithm>

#include "capture/hdr/app_store.h"
#include "capture/session/capture_checks.h"
#include "core/unicode_text.h"

namespace velmora::capture::session {

namespace {

using bridge::CommandError;
using bridge::PublicErrorCode;
using bridge::Unit;
using settings::SettingsError;

// Used when with_lock yields no result, meaning that the completion store is broken and cannot say
// whether closing is allowed.
CommandError history_unavailable() {
  return CommandError(PublicErrorCode::output_failed, "Screenshot history is temporarily unavailable.", true);
}

// Steps shared by finish_session and cancel_session once the completion store
// allowed them: every per-session store, in this order.
CommandResult<Unit> clear_session(commands::AppState& state, const std::string& session_id) {
  // The first failure returns at once: removals already made are not undone, and later stores keep
  // their entries. If the session cleanup fails, for example, the captured target and the
  // operation record remain.
  state.qr_links.remove(session_id);
  state.ocr.remove(session_id);
  capture::hdr::remove_session(state, session_id);
  if (auto cleaned = state.sessions.cleanup(session_id); !cleaned) {
    return std::unexpected(to_command_error(cleaned.error()));
  }
  if (auto removed = state.captured_targets.remove(session_id); !removed) return std::unexpected(removed.error());
  if (auto finished = state.capture_operations.finish_session(session_id); !finished) {
    return std::unexpected(to_command_error(finished.error()));
  }
  return Unit{};
}

// Only a known session that another window owns is refused: an unknown or
// already removed session keeps succeeding as before.
std::expected<void, CommandError> refuse_foreign(commands::AppState& state, const std::string& session_id,
                                                 const std::string& caller) {
  // The plain lookup comes first because the lookup by caller alone could not tell a foreign
  // session from a missing one, and a missing one has to pass.
  if (!state.sessions.get(session_id)) return {};
  if (auto mine = state.sessions.get_for_caller(session_id, caller); !mine)
    return std::unexpected(to_command_error(mine.error()));
  return {};
}

// Separates settings whose content is at fault from other failures, so that default_output_name
// can give each group its own public error.
bool is_validation_error(SettingsError error) {
  switch (error) {
    case SettingsError::InvalidSettings:
    case SettingsError::InvalidFileNamePattern:
    case SettingsError::InvalidSaveDirectory:
    case SettingsError::InvalidShortcut:
    case SettingsError::ShortcutConflict:
      return true;
    default:
      return false;
  }
}

}  // namespace

CommandResult<Unit> cancel_capture(AppStatePtr state, std::string operation_id) {
  auto replaced = state->capture_operations.cancel(operation_id);
  if (!replaced) return std::unexpected(to_command_error(replaced.error()));
  // Nothing came back to clean up, so the call succeeds without touching the helper or the
  // session.
  if (!*replaced) return Unit{};
  // Only the helper run of this operation's session; another owner's run goes on.
  // The recorded target stays: the session may still be read by a retry.
  const std::string& session_id = (*replaced)->session_id;
  // session_id refers into the cancelled operation held by replaced, so that object must outlive
  // both this call and the cleanup.
  state->capture_provider.slot()->cancel_for_owner(session_id);
  if (auto cleaned = state->sessions.cleanup(session_id); !cleaned) {
    return std::unexpected(to_command_error(cleaned.error()));
  }
  return Unit{};
}

void cancel_capture_operations(commands::AppState& state, std::string_view capture_session_id) {
  auto cancelled = state.capture_operations.cancel_capture_session(capture_session_id);
  // With no way to report an error, a failed cancellation simply ends the call, and no session is
  // removed.
  if (!cancelled) return;
  bool helper = std::any_of(cancelled->begin(), cancelled->end(), [](const auto& op) { return op.uses_helper; });
  // Called at most once however many operations used the helper, and with no owner, where
  // cancel_capture passes a single session.
  if (helper) state.capture_provider.slot()->cancel_for_owner(std::nullopt);
  // Results are ignored so that one failed removal does not keep the remaining sessions from being
  // cleaned up.
  for (const ActiveOperation& op : *cancelled) {
    (void)state.sessions.cleanup(op.session_id);
    (void)state.captured_targets.remove(op.session_id);
  }
}

CommandResult<Unit> finish_session(CallingWindow window, AppStatePtr state, std::string session_id) {
  if (auto mine = refuse_foreign(*state, session_id, window.label); !mine) return std::unexpected(mine.error());
  // Both containers are read under one hold of the lock, so an output cannot move from in progress
  // to pending between the two checks and be missed.
  auto busy = state->screenshot_completions.with_lock([&](ScreenshotCompletionState& completion) {
    return completion.pending_archives.contains(session_id) || completion.in_progress.contains(session_id);
  });
  // An empty result means a broken store, while a present false means that closing may go on. The
  // two must be tested separately.
  if (!busy) return std::unexpected(history_unavailable());
  if (*busy) {
    return std::unexpected(
        CommandError(PublicErrorCode::output_failed, "Screenshot output and history must finish before closing.", true));
  }
  return clear_session(*state, session_id);
}

// Differs from finish_session in one rule: a pending history entry does not block it but is
// dropped. An output in progress blocks both.
CommandResult<Unit> cancel_session(CallingWindow window, AppStatePtr state, std::string session_id) {
  if (auto mine = refuse_foreign(*state, session_id, window.label); !mine) return std::unexpected(mine.error());
  auto allowed = state->screenshot_completions.with_lock([&](ScreenshotCompletionState& completion) {
    // Returning before the erase keeps the pending entry when the cancel is refused. Check and
    // erase share one lock hold, so no output can begin between them.
    if (completion.in_progress.contains(session_id)) return false;
    // The user gives the failed history entry up with the session.
    completion.pending_archives.erase(session_id);
    return true;
  });
  if (!allowed) return std::unexpected(history_unavailable());
  if (!*allowed) {
    return std::unexpected(CommandError(PublicErrorCode::output_failed, "A screenshot output is still in progress.", true));
  }
  return clear_session(*state, session_id);
}

CommandResult<core::json::Json> frozen_capture(CallingWindow window, AppStatePtr state, std::string capture_session_id,
                                               std::string display_id) {
  // The owner is checked before the lookup, so a refused window does not learn whether the frame
  // exists.
  if (auto owner = validate_frozen_capture_owner(window.label, capture_session_id, display_id); !owner) {
    return std::unexpected(owner.error());
  }
  auto frame = state->frozen_captures.get(capture_session_id, display_id);
  if (!frame) {
    return std::unexpected(CommandError(PublicErrorCode::capture_unavailable,
                                        "The frozen desktop frame is no longer available. Start capture again.", true));
  }
  return frame->to_json();
}

CommandResult<Unit> release_frozen_captures(CallingWindow window, AppStatePtr state, std::string capture_session_id) {
  // No display is named because the release covers the frames of the whole capture session.
  if (auto owner = validate_frozen_capture_owner(window.label, capture_session_id, std::nullopt); !owner) {
    return std::unexpected(owner.error());
  }
  state->frozen_captures.cleanup_group(capture_session_id, state->sessions);
  return Unit{};
}

CommandResult<std::string> default_output_name_command(AppStatePtr state, std::string format) {
  // A failed settings read is passed on as it is; default_output_name turns it into a public
  // error.
  return default_output_name(state->settings.get(), format, local_now());
}

CommandResult<std::string> default_output_name(
    const std::expected<settings::AppSettings, settings::SettingsError>& current, std::string_view format,
    const LocalDateTime& now) {
  // The format is parsed before the settings result is looked at, so an unsupported format is
  // reported even when the settings cannot be read.
  auto parsed = parse_output_format(format);
  if (!parsed) return std::unexpected(to_command_error(parsed.error()));
  if (!current) {
    if (is_validation_error(current.error())) {
      return std::unexpected(CommandError(PublicErrorCode::settings_invalid,
                                          "The settings are invalid or contain a shortcut conflict.", true));
    }
    return std::unexpected(CommandError(PublicErrorCode::internal, "Velmora could not update its local settings.", true));
  }
  std::string_view ext = extension(*parsed);
  std::string name;
  // Without a save folder the result is a bare name with counter 1 and no disk lookup. With one it
  // is a full path: if shot-1.png is taken, "shot-{counter}" gives shot-2.png inside that folder.
  if (!current->default_save_directory) {
    name = expand_pattern_stem(now, current->file_name_pattern, 1) + "." + std::string(ext);
  } else {
    auto path = blocking::available_file_path(*current->default_save_directory, current->file_name_pattern, now, ext);
    if (!path) return std::unexpected(to_command_error(path.error()));
    name = path->string();
  }
  // POSIX paths may hold arbitrary bytes, so the name is checked before it is handed out as text.
  if (!core::unicode_text::is_valid_utf8(name)) {
    return std::unexpected(
        CommandError(PublicErrorCode::output_failed, "The configured screenshot filename is unavailable.", true));
  }
  return name;
}

}  // namespace velmora::capture::session
