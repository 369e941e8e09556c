/*
 * Turns the caption records into JSON and back. Each from_json first takes the value as an object,
 * then reads its members in turn, and VELMORA_TRY hands back the first failure, so no half-filled
 * record gets out. The result and the summary share one table of status words: read_status looks a
 * word up in it, and caption_status_word searches it the other way when writing.
 */
#include "media_exports/caption_records.h"

#include "core/json_words.h"
#include "core/try.h"

namespace velmora::native::media_exports {

using core::json::Fields;
using core::json::Json;
using core::json::Result;

namespace {

// A new status needs a row here and a larger count. Without a row it would be written as "failed"
// and read back as a different status.
constexpr core::json::Words<CaptionStatus, 6> kStatusWords{{
    {"ready", CaptionStatus::ready},
    {"modelUnavailable", CaptionStatus::modelUnavailable},
    {"permissionDenied", CaptionStatus::permissionDenied},
    {"tooLong", CaptionStatus::tooLong},
    {"noSpeech", CaptionStatus::noSpeech},
    {"failed", CaptionStatus::failed},
}};

Result<CaptionStatus> read_status(const Fields& f) {
  const Json* member = f.find("status");
  // Absence is tested first because the lines below dereference the member. An empty object gives
  // missing_member and {"status": 3} gives wrong_type, both with the member's path; only a string
  // reaches the word table.
  if (member == nullptr) return core::json::fail(core::json::JsonErrorCode::missing_member, f.member_path("status"));
  if (!member->is_string()) return core::json::fail(core::json::JsonErrorCode::wrong_type, f.member_path("status"));
  return core::json::read_word(*member, f.member_path("status"), kStatusWords);
}

}  // namespace

std::string_view caption_status_word(CaptionStatus status) {
  for (const auto& [word, s] : kStatusWords) {
    if (s == status) return word;
  }
  // Reached only for a value that has no row in the table.
  return "failed";
}

Result<CaptionCueDTO> CaptionCueDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  CaptionCueDTO c;
  c.start_ms = VELMORA_TRY(f.required<std::int64_t>("startMs"));
  c.end_ms = VELMORA_TRY(f.required<std::int64_t>("endMs"));
  c.text = VELMORA_TRY(f.required<std::string>("text"));
  return c;
}

Json CaptionCueDTO::to_json() const {
  Json j = Json::object();
  j["startMs"] = start_ms;
  j["endMs"] = end_ms;
  j["text"] = text;
  return j;
}

Result<CaptionResultDTO> CaptionResultDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  CaptionResultDTO r;
  r.schema_version = VELMORA_TRY(f.required<std::int64_t>("schemaVersion"));
  r.status = VELMORA_TRY(read_status(f));
  r.cues = VELMORA_TRY(f.required<std::vector<CaptionCueDTO>>("cues"));
  return r;
}

Json CaptionResultDTO::to_json() const {
  Json j = Json::object();
  j["schemaVersion"] = schema_version;
  j["status"] = std::string(caption_status_word(status));
  // Set before the loop so that a result without cues still carries an empty array; from_json
  // requires the key.
  j["cues"] = Json::array();
  for (const CaptionCueDTO& c : cues) j["cues"].push_back(c.to_json());
  return j;
}

Result<CaptionSummaryDTO> CaptionSummaryDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  CaptionSummaryDTO s;
  s.status = VELMORA_TRY(read_status(f));
  s.cue_count = VELMORA_TRY(f.required<std::int64_t>("cueCount"));
  return s;
}

Json CaptionSummaryDTO::to_json() const {
  Json j = Json::object();
  j["status"] = std::string(caption_status_word(status));
  j["cueCount"] = cue_count;
  return j;
}

}  // namespace velmora::native::media_exports
