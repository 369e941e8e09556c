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

#include "commands/answers.h"
#include "commands/app_state.h"
#include "commands/capture_arguments.h"
#include "commands/command_error.h"
#include "commands/parameters.h"
#include "commands/result_encoding.h"
#include "commands/translation_error.h"
#include "session/session_store.h"

namespace velmora::capture_ocr {

using commands::AppStatePtr;
using commands::CallingWindow;
using commands::CommandError;
using commands::TranslationError;

// The session's paths when `window` is a capture window that owns it.
std::expected<session::SessionPaths, CommandError> owned(commands::AppState& state, const CallingWindow& window,
                                                         std::string_view session_id);

asio::awaitable<std::expected<commands::TextResult, CommandError>> recognize_capture_text(CallingWindow window,
                                                                                         AppStatePtr state,
                                                                                         std::string session_id,
                                                                                         std::optional<std::string> language);

// The pairs the text panel may offer: those whose Apertium mode is installed.
std::expected<std::vector<commands::TranslationPair>, CommandError> capture_translation_pairs(CallingWindow window);

// The clipboard write runs on the main thread while this waits for it.
asio::awaitable<std::expected<commands::Unit, CommandError>> copy_capture_text(
    CallingWindow window, AppStatePtr state, std::string session_id, std::string result_id,
    std::optional<commands::TextLineBreaks> line_breaks);

asio::awaitable<std::expected<commands::TranslationAnswer, TranslationError>> translate_capture_text(
    CallingWindow window, AppStatePtr state, std::string session_id, std::string result_id, std::string request_id,
    std::string source_language, std::string target_language);

// Raises the matching job's cancel flag and returns at once; nothing matching
// is no error.
std::expected<commands::Unit, TranslationError> cancel_capture_translation(CallingWindow window, AppStatePtr state,
                                                                           std::string session_id,
                                                                           std::string request_id);

// The desktop has no settings pane for translation languages (they are
// installed as packages), so after the ownership check this answers `failed`.
asio::awaitable<std::expected<commands::Unit, TranslationError>> open_translation_settings(CallingWindow window,
                                                                                           AppStatePtr state,
                                                                                           std::string session_id);

}  // namespace velmora::capture_ocr
