#pragma once
// The commands that end or discard a screenshot session, cancel a capture
// operation, read and release frozen frames, and propose an output name. Each
// clears the per-session stores in a fixed order and never holds two store
// locks at once; helper cancellation and folder removal happen after every lock
// is released.

#include <expected>
#include <string>
#include <string_view>

#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "capture/session/output_naming.h"
#include "settings/app_settings.h"
#include "settings/settings_error.h"

namespace velmora::capture::session {

using bridge::AppStatePtr;
using bridge::CallingWindow;
template <class T>
using CommandResult = std::expected<T, bridge::CommandError>;

// Blocking (removes a session folder).
CommandResult<bridge::Unit> cancel_capture(AppStatePtr state, std::string operation_id);
// A session owned by another window is refused as if it did not exist.
CommandResult<bridge::Unit> finish_session(CallingWindow window, AppStatePtr state, std::string session_id);
CommandResult<bridge::Unit> cancel_session(CallingWindow window, AppStatePtr state, std::string session_id);
CommandResult<bridge::Unit> release_frozen_captures(CallingWindow window, AppStatePtr state,
                                                     std::string capture_session_id);

CommandResult<core::json::Json> frozen_capture(CallingWindow window, AppStatePtr state, std::string capture_session_id,
                                               std::string display_id);

// Reads the stored settings and the local time once. Blocking (the free-name
// search looks at the save folder).
CommandResult<std::string> default_output_name_command(AppStatePtr state, std::string format);

// The body of default_output_name over a settings read and one instant.
CommandResult<std::string> default_output_name(
    const std::expected<settings::AppSettings, settings::SettingsError>& current, std::string_view format,
    const LocalDateTime& now);

// When the windows of a capture session close: every running operation of it is
// cancelled (the helper's capture process too when one of them used it), and its
// screenshot sessions and targets are removed. Reports nothing.
void cancel_capture_operations(commands::AppState& state, std::string_view capture_session_id);

}  // namespace velmora::capture::session
