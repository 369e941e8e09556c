/*
 * Converts caption JSON to records and back, and judges separately whether a record is acceptable.
 * Parsing enforces the member names and number types but none of the limits, so a result that
 * parses may still fail valid. That function checks the whole list against the caller's time limit
 * and hands each cue's text to valid_text, which the SRT export also applies to overlay text.
 */
#include "editor/captions/caption_records.h"

#include "core/try.h"
#include "core/unicode_text.h"

namespace velmora::editor::captions {

using core::json::Fields;
using core::json::Json;

core::json::Result<CaptionCue> CaptionCue::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 3> members{"startMs", "endMs", "text"};
  auto f = VELMORA_TRY(Fields::object(value, path));
  VELMORA_TRY_VOID(f.only(members));
  CaptionCue cue;
  cue.start_ms = VELMORA_TRY(f.required<std::uint64_t>("startMs"));
  cue.end_ms = VELMORA_TRY(f.required<std::uint64_t>("endMs"));
  cue.text = VELMORA_TRY(f.required<std::string>("text"));
  return cue;
}

core::json::Result<CaptionResult> CaptionResult::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 3> members{"schemaVersion", "status", "cues"};
  auto f = VELMORA_TRY(Fields::object(value, path));
  VELMORA_TRY_VOID(f.only(members));
  CaptionResult result;
  result.schema_version = VELMORA_TRY(f.required<std::uint8_t>("schemaVersion"));
  result.status = VELMORA_TRY(platform::types::enum_member<CaptionStatus>(f, "status"));
  result.cues = VELMORA_TRY(f.required<std::vector<CaptionCue>>("cues"));
  return result;
}

Json CaptionResult::to_json() const {
  Json cues_json = Json::array();
  for (const auto& cue : cues) {
    Json c = Json::object();
    c["startMs"] = cue.start_ms;
    c["endMs"] = cue.end_ms;
    c["text"] = cue.text;
    cues_json.push_back(std::move(c));
  }
  Json out = Json::object();
  out["schemaVersion"] = schema_version;
  // The enumerator's value is the index into the word table, so the two must stay in the same
  // order.
  out["status"] = std::string(platform::types::EnumWords<CaptionStatus>::words[static_cast<std::size_t>(status)]);
  out["cues"] = std::move(cues_json);
  return out;
}

bool valid_text(std::string_view text) {
  namespace ut = core::unicode_text;
  const auto count = ut::scalar_count(text);
  if (!count || *count > kMaxCaptionChars || ut::is_blank(text)) return false;
  // Line breaks are the one control character a caption may hold.
  std::size_t start = 0;
  // The `<=` also visits the empty piece after a final line break. For "a\nb" the pieces start at
  // 0 and 2, then start becomes 4, past the size of 3, and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (ut::has_control_character(text.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

bool valid(const CaptionResult& result, std::uint64_t limit_ms) {
  if (result.schema_version != 1 || result.cues.size() > kMaxCues) return false;
  // Fails in both directions: "ready" without cues, and any other status with cues.
  if ((result.status == CaptionStatus::ready) != !result.cues.empty()) return false;
  std::uint64_t previous_end = 0;
  for (const auto& cue : result.cues) {
    // Cues are compared in list order, so an unsorted list fails too. After a cue of 0 to 1000, a
    // start of 1000 passes and 999 does not.
    if (cue.start_ms >= cue.end_ms || cue.end_ms > limit_ms || cue.start_ms < previous_end || !valid_text(cue.text))
      return false;
    previous_end = cue.end_ms;
  }
  return true;
}

}  // namespace velmora::editor::captions
