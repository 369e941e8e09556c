/*
 * Holds the rules of the text panel that need neither locks nor waiting: which windows count, how
 * copied text is shaped, which result an id selects and which translation requests are accepted.
 * The commands call these on data they have already fetched, and a refusal comes back as an error
 * value.
 */
#include "capture/text/text_rules.h"

#include <algorithm>

#include "core/offline_translation.h"
#include "core/uuid.h"

namespace velmora::capture::text {

using bridge::CommandError;
using bridge::PublicErrorCode;
using bridge::TranslationError;

CommandError unavailable() { return CommandError(PublicErrorCode::output_failed, "Text recognition unavailable.", true); }

// The label must read "capture-", a UUID, "-" and then anything, even nothing. The prefix has 8
// characters and the UUID 36, so the second hyphen sits at index 44; testing the size first keeps
// that index in range.
bool is_capture_window_label(std::string_view label) {
  constexpr std::string_view prefix = "capture-";
  constexpr std::size_t uuid_length = 36;
  constexpr std::size_t separator = prefix.size() + uuid_length;
  return label.size() > separator && label.starts_with(prefix) && label[separator] == '-' &&
         core::Uuid::parse(label.substr(prefix.size(), uuid_length)).has_value();
}

// With `join`, each line break becomes one space: "a\r\nb\nc" gives "a b c". An empty line gives
// two spaces, as breaks are not merged. The output is never longer than the input, so the reserved
// size is enough.
std::string format_text_lines(std::string_view text, bool join) {
  if (!join) return std::string(text);
  constexpr std::string_view line_separator = "\u2028";
  constexpr std::string_view paragraph_separator = "\u2029";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // the pair gives one space
    std::string_view rest = text.substr(i);
    if (rest.starts_with(line_separator) || rest.starts_with(paragraph_separator)) {
      out += ' ';
      // Both separators take three bytes in UTF-8. This skips two of them and the loop's own step
      // skips the third.
      i += line_separator.size() - 1;
    } else {
      out += (c == '\n' || c == '\r') ? ' ' : c;
    }
  }
  return out;
}

// Session and window must match before either id is compared. An empty text counts as unavailable,
// so a copy never replaces the clipboard with nothing.
std::expected<std::string, CommandError> copy_value(const StoredText& stored, std::string_view label,
                                                    std::string_view session_id, std::string_view result_id) {
  if (stored.session_id != session_id || stored.owner_label != label) return std::unexpected(unavailable());
  const TextResult* selected = nullptr;
  if (stored.recognized.id == result_id) {
    selected = &stored.recognized;
  } else if (stored.translation && stored.translation->id == result_id) {
    selected = &*stored.translation;
  }
  if (selected == nullptr || selected->text.empty()) return std::unexpected(unavailable());
  return selected->text;
}

core::json::Json TranslationRequest::to_json() const {
  core::json::Json out = core::json::Json::object();
  out["schemaVersion"] = schema_version;
  out["text"] = text;
  out["sourceLanguage"] = source_language;
  out["targetLanguage"] = target_language;
  return out;
}

bool is_source_language(std::string_view tag) {
  return std::find(source_languages.begin(), source_languages.end(), tag) != source_languages.end();
}

// The result follows the order of kPairs, not that of the set, and is empty when no mode is
// installed.
std::vector<bridge::TranslationPair> installed_pairs(const std::set<std::string>& modes) {
  std::vector<bridge::TranslationPair> pairs;
  for (const core::offline_translation::Pair& pair : core::offline_translation::kPairs)
    if (modes.contains(std::string(pair.mode))) pairs.push_back({std::string(pair.source), std::string(pair.target)});
  return pairs;
}

std::expected<TranslationRequest, TranslationError> translation_request(std::string text, std::string_view source,
                                                                        std::string_view target) {
  auto listed = [](const auto& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
  };
  // The limit counts bytes, not characters, and a text of exactly the maximum size passes. It is
  // tested first, so a text that is too long with a bad language reports too_long.
  if (text.size() > max_translation_text_bytes) return std::unexpected(TranslationError{TranslationError::too_long});
  // Source and target have separate lists. Equal languages are not refused here; the helper has
  // its own same_language status for that.
  if (!listed(source_languages, source) || !listed(target_languages, target))
    return std::unexpected(TranslationError{TranslationError::invalid_language});
  return TranslationRequest{1, std::move(text), std::string(source), std::string(target)};
}

}  // namespace velmora::capture::text
