/*
 * Translates text with an installed offline language pair and reports each outcome as a status
 * word in a successful result, not as a failure. The checks run in a fixed order: request, engine,
 * source language, pair, installed package. Each step relies on the ones before it, and the first
 * that fails decides the status.
 */
#include "screenshot/offline_text_translation_service.h"

#include <utility>

#include "core/offline_translation.h"

namespace velmora::native::screenshot {
namespace {

// "zh-Hans" gives "zh"; without a hyphen find returns npos and the whole tag is kept.
std::string_view code(std::string_view tag) { return tag.substr(0, tag.find('-')); }

std::string_view with_script(std::string_view tag) { return tag == "zh" ? std::string_view("zh-Hans") : tag; }

core::json::Json status(std::string_view word) { return core::json::Json{{"status", word}}; }

}  // namespace

bool same_translation_language(std::string_view a, std::string_view b) {
  // If either side is Chinese, whole tags are compared: "zh" equals "zh-Hans" but not "zh-Hant".
  // Otherwise the region is ignored, so "en-US" equals "en-GB".
  if (code(a) == "zh" || code(b) == "zh") return with_script(a) == with_script(b);
  return code(a) == code(b);
}

std::optional<std::string_view> translation_mode(std::string_view source, std::string_view target) {
  // Both tags must match a pair exactly; regions are not removed here.
  for (const core::offline_translation::Pair& pair : core::offline_translation::kPairs)
    if (pair.source == source && pair.target == target) return pair.mode;
  return std::nullopt;
}

protocol::NativeResult<core::json::Json> OfflineTextTranslationService::translate(const TranslationRequest& request) const {
  if (!validate_translation_request(request)) return status("failed");
  if (!engine_->present()) return status("unsupportedSystem");

  std::string source = request.source_language;
  if (source == "auto") {
    std::optional<std::string> detected = detector_->detect(request.text);
    if (!detected) return status("unsupportedLanguage");
    source = std::move(*detected);
  }
  // Comes after detection, so automatic source text already in the target language is caught too.
  if (same_translation_language(source, request.target_language)) return status("sameLanguage");

  const std::optional<std::string_view> mode = translation_mode(source, request.target_language);
  if (!mode) return status("unsupportedLanguage");
  const std::string wanted(*mode);
  // A known pair without its package installed is one the user can add.
  if (!engine_->installed_modes().contains(wanted)) return status("languageRequired");

  auto translated = engine_->translate(wanted, request.text, kMaxTranslatedTextBytes);
  if (!translated) return status("failed");
  return core::json::Json{{"status", "translated"}, {"text", std::move(*translated)}};
}

}  // namespace velmora::native::screenshot
