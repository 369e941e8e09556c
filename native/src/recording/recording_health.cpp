/*
 * Turns a session's health into JSON and back through two tables that pair each state with its
 * word, so both directions share one spelling. Writing skips optional sources that hold no value.
 * Reading goes through two lookup helpers, the required one built on the optional one, and the
 * first member that fails ends the read with its error.
 */
#include "recording/recording_health.h"

#include "core/json_words.h"
#include "core/try.h"

namespace velmora::native::recording {

using core::json::Fields;
using core::json::Json;
using core::json::JsonErrorCode;
using core::json::Result;

namespace {

constexpr core::json::Words<RecordingSourceHealth, 3> kSourceWords{{
    {"healthy", RecordingSourceHealth::healthy},
    {"quiet", RecordingSourceHealth::quiet},
    {"stalled", RecordingSourceHealth::stalled},
}};
constexpr core::json::Words<RecordingStorageHealth, 4> kStorageWords{{
    {"healthy", RecordingStorageHealth::healthy},
    {"low", RecordingStorageHealth::low},
    {"critical", RecordingStorageHealth::critical},
    {"unknown", RecordingStorageHealth::unknown},
}};

// An absent member and an explicit null both give an empty optional. Another non-string value
// fails with wrong_type at the member's own path, and a string goes on to the table look-up.
template <class E, std::size_t N>
Result<std::optional<E>> optional_word(const Fields& f, std::string_view key, const core::json::Words<E, N>& words) {
  const Json* member = f.find(key);
  if (member == nullptr || member->is_null()) return std::optional<E>{};
  if (!member->is_string()) return core::json::fail(JsonErrorCode::wrong_type, f.member_path(key));
  return std::optional<E>{VELMORA_TRY(core::json::read_word(*member, f.member_path(key), words))};
}

// Since optional_word treats null as absent, a null here fails with missing_member rather than
// wrong_type.
template <class E, std::size_t N>
Result<E> required_word(const Fields& f, std::string_view key, const core::json::Words<E, N>& words) {
  auto v = VELMORA_TRY(optional_word(f, key, words));
  if (!v) return core::json::fail(JsonErrorCode::missing_member, f.member_path(key));
  return *v;
}

}  // namespace

std::string_view word(RecordingSourceHealth v) { return core::json::word_of(v, kSourceWords); }
std::string_view word(RecordingStorageHealth v) { return core::json::word_of(v, kStorageWords); }

Json RecordingHealth::to_json() const {
  Json j = Json::object();
  j["screen"] = word(screen);
  if (microphone) j["microphone"] = word(*microphone);
  if (system_audio) j["systemAudio"] = word(*system_audio);
  if (camera) j["camera"] = word(*camera);
  j["storage"] = word(storage);
  return j;
}

// Accepts a little more than to_json writes: a null microphone reads as a source that is off. The
// screen and storage members must be there, so their defaults never stand in for a missing word.
Result<RecordingHealth> RecordingHealth::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  RecordingHealth h;
  h.screen = VELMORA_TRY(required_word(f, "screen", kSourceWords));
  h.microphone = VELMORA_TRY(optional_word(f, "microphone", kSourceWords));
  h.system_audio = VELMORA_TRY(optional_word(f, "systemAudio", kSourceWords));
  h.camera = VELMORA_TRY(optional_word(f, "camera", kSourceWords));
  h.storage = VELMORA_TRY(required_word(f, "storage", kStorageWords));
  return h;
}

}  // namespace velmora::native::recording
