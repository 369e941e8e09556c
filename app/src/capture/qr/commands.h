#pragma once
// The QR panel's commands: the QR codes of a screenshot session's image, and
// copying or opening one of them. Every refusal and failure is the one
// "QR action unavailable." error.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "bridge/command_error.h"
#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "capture/qr/qr_store.h"
#include "capture/session/session_store.h"
#include "commands/app_state.h"

namespace velmora::capture::qr {

using bridge::AppStatePtr;
using bridge::CallingWindow;
using bridge::CommandError;

inline constexpr auto recognition_timeout = std::chrono::seconds(3);

CommandError unavailable();

// The session's paths when `window` is a capture window that owns it.
std::expected<capture::session::SessionPaths, CommandError> owned_session(commands::AppState& state,
                                                                 const CallingWindow& window,
                                                                 std::string_view session_id);

// The stored link when there is one, else the text; refused while an open is
// under way or after one.
std::expected<std::string, CommandError> copy_value(const QrSession& stored, std::string_view label,
                                                    std::string_view session_id, std::string_view result_id);

// A repeated request of the same window for the same session answers the stored
// results without running the helper again.
asio::awaitable<std::expected<std::vector<DetectedQr>, CommandError>> recognize_capture_qr(CallingWindow window,
                                                                                          AppStatePtr state,
                                                                                          std::string session_id);

asio::awaitable<std::expected<bridge::Unit, CommandError>> copy_capture_qr(CallingWindow window, AppStatePtr state,
                                                                            std::string session_id,
                                                                            std::string result_id);

// Opens the link once per stored session; a repeat after a successful open
// succeeds without opening anything. The launch runs on `blocking`.
asio::awaitable<std::expected<bridge::Unit, CommandError>> open_capture_qr(CallingWindow window, AppStatePtr state,
                                                                            asio::any_io_executor blocking,
                                                                            std::string session_id,
                                                                            std::string result_id);

}  // namespace velmora::capture::qr
