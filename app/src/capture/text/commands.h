#pragma once
// The text panel's commands: recognise the text of a screenshot session, copy it
// or its translation, translate it on the machine and cancel that translation.
// Recognition and copy fail with the one "Text recognition unavailable." error;
// the translation commands with a bare TranslationError word.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "bridge/answers.h"
#include "bridge/command_error.h"
#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "bridge/translation_error.h"
#include "capture/session/session_store.h"
#include "commands/app_state.h"
#include "commands/capture_arguments.h"

namespace velmora::capture::text {

using bridge::AppStatePtr;
using bridge::CallingWindow;
using bridge::CommandError;
using bridge::TranslationError;

// The session's paths when `window` is a capture window that owns it.
std::expected<capture::session::SessionPaths, CommandError> owned(commands::AppState& state, const CallingWindow& window,
                                                         std::string_view session_id);

asio::awaitable<std::expected<bridge::TextResult, CommandError>> recognize_capture_text(CallingWindow window,
                                                                                         AppStatePtr state,
                                                                                         std::string session_id,
                                                                                         std::optional<std::string> language);

// The pairs the text panel may offer: those whose Apertium mode is installed.
std::expected<std::vector<bridge::TranslationPair>, CommandError> capture_translation_pairs(CallingWindow window);

// The clipboard write runs on the main thread while this waits for it.
asio::awaitable<std::expected<bridge::Unit, CommandError>> copy_capture_text(
    CallingWindow window, AppStatePtr state, std::string session_id, std::string result_id,
    std::optional<commands::TextLineBreaks> line_breaks);

asio::awaitable<std::expected<bridge::TranslationAnswer, TranslationError>> translate_capture_text(
    CallingWindow window, AppStatePtr state, std::string session_id, std::string result_id, std::string request_id,
    std::string source_language, std::string target_language);

// Raises the matching job's cancel flag and returns at once; nothing matching
// is no error.
std::expected<bridge::Unit, TranslationError> cancel_capture_translation(CallingWindow window, AppStatePtr state,
                                                                           std::string session_id,
                                                                           std::string request_id);

// The desktop has no settings pane for translation languages (they are
// installed as packages), so after the ownership check this answers `failed`.
asio::awaitable<std::expected<bridge::Unit, TranslationError>> open_translation_settings(CallingWindow window,
                                                                                           AppStatePtr state,
                                                                                           std::string session_id);

}  // namespace velmora::capture::text
