#pragma once
// Answers whose shape the command tables fix themselves rather than a module:
// the history flag of copy and save, the translation answer, and the outcome
// words of drags and cancellable exports.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace velmora::bridge {

struct HistorySavedAnswer {
  bool history_saved = false;  // false: the archive is left pending for a retry

  core::json::Json to_json() const {
    core::json::Json out = core::json::Json::object();
    out["historySaved"] = history_saved;
    return out;
  }
};

struct TranslationStatus {
  enum Value { translated, unsupported_system, language_required, unsupported_language, same_language, failed } value;
  static constexpr std::array<std::string_view, 6> kWords = {"translated",          "unsupportedSystem",
                                                             "languageRequired",    "unsupportedLanguage",
                                                             "sameLanguage",        "failed"};
};

struct TextResult {
  std::string id;
  std::string text;

  core::json::Json to_json() const {
    core::json::Json out = core::json::Json::object();
    out["id"] = id;
    out["text"] = text;
    return out;
  }
};

struct TranslationPair {
  std::string source;
  std::string target;

  bool operator==(const TranslationPair&) const = default;
  core::json::Json to_json() const {
    core::json::Json out = core::json::Json::object();
    out["source"] = source;
    out["target"] = target;
    return out;
  }
};

struct TranslationAnswer {
  TranslationStatus status;
  std::optional<TextResult> result;  // none when nothing was translated

  core::json::Json to_json() const {
    core::json::Json out = core::json::Json::object();
    out["status"] = std::string(TranslationStatus::kWords[static_cast<std::size_t>(status.value)]);
    out["result"] = result ? result->to_json() : core::json::Json(nullptr);
    return out;
  }
};

struct ApplicationDragOutcome {
  enum Value { dropped, cancelled } value;
  static constexpr std::array<std::string_view, 2> kWords = {"dropped", "cancelled"};
};

struct ExportOutcome {
  enum Value { complete, cancelled } value;
  static constexpr std::array<std::string_view, 2> kWords = {"complete", "cancelled"};
};

}  // namespace velmora::bridge
