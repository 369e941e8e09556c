#pragma once
// The pure rules of text recognition and translation: which windows may ask,
// what a copy puts on the clipboard, and the request the translator gets.

#include <array>
#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/answers.h"
#include "bridge/command_error.h"
#include "bridge/translation_error.h"
#include "capture/text/ocr_store.h"
#include "core/json.h"

namespace velmora::capture::text {

inline constexpr std::size_t max_translation_text_bytes = 65'536;
inline constexpr std::array<std::string_view, 6> source_languages = {"auto", "en", "ja", "fr", "es", "zh-Hans"};
inline constexpr std::array<std::string_view, 5> target_languages = {"en", "ja", "fr", "es", "zh-Hans"};

// The one answer of every text recognition failure.
bridge::CommandError unavailable();

// A capture window's label: "capture-", a hyphenated UUID, "-", the display.
bool is_capture_window_label(std::string_view label);

// The clipboard form: unchanged, or with every line break (CR LF counting as
// one) turned into one space and nothing else touched.
std::string format_text_lines(std::string_view text, bool join);

// The text a copy selects: the recognised text or its translation, when the
// stored text belongs to this session and window and is not empty.
std::expected<std::string, bridge::CommandError> copy_value(const StoredText& stored, std::string_view label,
                                                              std::string_view session_id,
                                                              std::string_view result_id);

struct TranslationRequest {
  std::uint32_t schema_version = 1;
  std::string text;
  std::string source_language;
  std::string target_language;

  core::json::Json to_json() const;
};

// One of `source_languages`: also the languages text recognition is told.
bool is_source_language(std::string_view tag);

// The offline pairs whose mode is among `modes`, in the pairs' order.
std::vector<bridge::TranslationPair> installed_pairs(const std::set<std::string>& modes);

// Checks the text's size, then the source, then the target.
std::expected<TranslationRequest, bridge::TranslationError> translation_request(std::string text,
                                                                                  std::string_view source,
                                                                                  std::string_view target);

}  // namespace velmora::capture::text
