/*
 * Converts the recorder's health report and its failure payload between JSON and structs. Words
 * pass through the same tables in both directions, so what is written here can be read back. The
 * two readers differ in strictness: the health report refuses unknown keys, the failure payload
 * does not check for them.
 */
#include "recording/types/health.h"

#include "core/try.h"
#include "recording/types/field_words.h"

namespace velmora::recording::types {
namespace {
constexpr std::string_view kHealthMembers[] = {"screen", "microphone", "systemAudio", "camera", "storage"};
constexpr std::string_view kErrorMembers[] = {"code", "message", "recoverable"};

// Writes none as null, which optional_word reads back as none.
Json optional_word_json(const std::optional<RecordingSourceHealth>& h) {
  return h ? Json(core::json::word_of(*h, kSourceHealthWords)) : Json(nullptr);
}
}  // namespace

Result<RecordingHealth> read_health(const Json& value, std::string_view path) {
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kHealthMembers));
  // The array form needs five elements even when a source has no report; null holds its place, as
  // in ["healthy", null, null, null, "low"].
  VELMORA_TRY_VOID(f.array_size(5, 5));
  VELMORA_TRY_VOID(f.only(kHealthMembers));
  RecordingHealth h;
  // Screen and storage must be present. The three sources between them may be missing or null, and
  // both cases end up as none.
  h.screen = VELMORA_TRY(required_word(f, "screen", kSourceHealthWords));
  h.microphone = VELMORA_TRY(optional_word(f, "microphone", kSourceHealthWords));
  h.system_audio = VELMORA_TRY(optional_word(f, "systemAudio", kSourceHealthWords));
  h.camera = VELMORA_TRY(optional_word(f, "camera", kSourceHealthWords));
  h.storage = VELMORA_TRY(required_word(f, "storage", kStorageHealthWords));
  return h;
}

Result<RecordingErrorPayload> read_error_payload(const Json& value, std::string_view path) {
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kErrorMembers));
  // Bounds the array form only; there is no call to only() here, which is what lets an object
  // carry further keys.
  VELMORA_TRY_VOID(f.array_size(3, 3));
  RecordingErrorPayload e;
  e.code = VELMORA_TRY(f.required<std::string>("code"));
  e.message = VELMORA_TRY(f.required<std::string>("message"));
  e.recoverable = VELMORA_TRY(f.required<bool>("recoverable"));
  return e;
}

Json to_json(const RecordingHealth& h) {
  Json j = Json::object();
  j["screen"] = core::json::word_of(h.screen, kSourceHealthWords);
  j["microphone"] = optional_word_json(h.microphone);
  j["systemAudio"] = optional_word_json(h.system_audio);
  j["camera"] = optional_word_json(h.camera);
  j["storage"] = core::json::word_of(h.storage, kStorageHealthWords);
  return j;
}

Json to_json(const RecordingErrorPayload& e) {
  Json j = Json::object();
  j["code"] = e.code;
  j["message"] = e.message;
  j["recoverable"] = e.recoverable;
  return j;
}

}  // namespace velmora::recording::types
