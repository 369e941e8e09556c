#pragma once
// The outputs of a finished screenshot: save to a file, copy, copy and close,
// share, and the retry of a history entry that failed; the pixel colour copy of
// the editor's loupe; and the two steps that end a capture command.
//
// Each output writes the rendered bytes to the session's rendered file first and
// follows the completion store's rules (one output of a session at a time, a
// failed history entry retried before another output). A session owned by a
// window is only reachable from that window.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "bridge/answers.h"
#include "bridge/image_bytes.h"
#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "capture/session/capture_operations.h"

namespace velmora::results::delivery {

using bridge::AppStatePtr;
using bridge::CallingWindow;
using bridge::CommandError;
using bridge::HistorySavedAnswer;
using bridge::ImageBytes;
using bridge::ScreenshotProjectInput;
using bridge::Unit;
template <class T>
using CommandResult = std::expected<T, CommandError>;

// Blocking (two synced file writes and the history filing).
CommandResult<HistorySavedAnswer> save_result(CallingWindow window, AppStatePtr state, std::string session_id,
                                              ImageBytes bytes, std::string format, std::filesystem::path destination,
                                              std::optional<ScreenshotProjectInput> project);
// Both run on `blocking`: they validate, write and sync the rendering and copy
// it into the history; only the clipboard helper is waited for.
asio::awaitable<CommandResult<HistorySavedAnswer>> copy_result(CallingWindow window, AppStatePtr state,
                                                               asio::any_io_executor blocking, std::string session_id,
                                                               ImageBytes png,
                                                               std::optional<ScreenshotProjectInput> project);
asio::awaitable<CommandResult<Unit>> complete_copied_session(CallingWindow window, AppStatePtr state,
                                                             asio::any_io_executor blocking, std::string session_id,
                                                             ImageBytes png,
                                                             std::optional<ScreenshotProjectInput> project);
asio::awaitable<CommandResult<Unit>> share_result(CallingWindow window, AppStatePtr state, std::string session_id,
                                                  ImageBytes png);
asio::awaitable<CommandResult<Unit>> copy_pixel_color(AppStatePtr state, std::string value);
// Blocking (the history filing, under the completion store's lock).
CommandResult<Unit> retry_screenshot_history(CallingWindow window, AppStatePtr state, std::string session_id);

// The last step of a capture command: an operation that cannot be finished
// discards the new session and its target, and its error is the reply.
std::expected<void, capture::session::CaptureOperationsError> finish_completed_capture(commands::AppState& state,
                                                                             std::string_view operation_id,
                                                                             std::string_view session_id);
// After a copy and close: the session, its target and its operations go;
// failures are ignored.
void cleanup_completed_screenshot(commands::AppState& state, std::string_view session_id);

// The text clipboard write of copy_pixel_color, run on the main thread.
// Answers whether the clipboard took the text.
using ClipboardTextWriter = bool (*)(const std::string& text);
void set_clipboard_text_writer_for_testing(ClipboardTextWriter writer);

}  // namespace velmora::results::delivery
