/*
 * Reads and writes the tracks of a recording and checks a track against the layout expected of a
 * finished one. Reading checks only the form of the members; whether they fit together is left to
 * follows_finished_convention, which a caller runs separately. That check looks up the row for the
 * track's kind and compares the rest of the track with it.
 */
#include "recording/types/tracks.h"


#include "core/path_components.h"
#include "core/try.h"
#include "recording/types/field_words.h"

namespace velmora::recording::types {
namespace {
constexpr std::string_view kTrackMembers[] = {"id",          "kind",         "mediaType", "path",
                                              "durationMs",  "sizeBytes",    "widthPixels", "heightPixels",
                                              "codec",       "sampleRateHz", "channelCount"};

// Both line sources get the wider form, and so would a new source unless it is named here.
WordObject word_form(RecordSource source) {
  return source == RecordSource::document ? WordObject::null_only : WordObject::null_or_empty_object;
}
}  // namespace

Result<CaptureTrackPayload> read_track(const Json& value, std::string_view path, RecordSource source) {
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kTrackMembers));
  // The array form must hold all eleven elements, while an object may leave out its optional
  // members.
  VELMORA_TRY_VOID(f.array_size(11, 11));
  CaptureTrackPayload t;
  t.id = VELMORA_TRY(f.required<std::string>("id"));
  t.kind = VELMORA_TRY(required_word(f, "kind", kTrackKindWords, word_form(source)));
  t.media_type = VELMORA_TRY(required_word(f, "mediaType", kTrackMediaTypeWords, word_form(source)));
  t.path = VELMORA_TRY(f.required<std::string>("path"));
  t.duration_ms = VELMORA_TRY(f.required<std::uint64_t>("durationMs"));
  t.size_bytes = VELMORA_TRY(f.required<std::uint64_t>("sizeBytes"));
  t.width_pixels = VELMORA_TRY(f.optional<std::uint32_t>("widthPixels"));
  t.height_pixels = VELMORA_TRY(f.optional<std::uint32_t>("heightPixels"));
  t.codec = VELMORA_TRY(optional_word(f, "codec", kCodecWords));
  t.sample_rate_hz = VELMORA_TRY(f.optional<std::uint32_t>("sampleRateHz"));
  t.channel_count = VELMORA_TRY(f.optional<std::uint16_t>("channelCount"));
  return t;
}

// One bad track fails the whole list; the index joined to the path tells which element it was.
Result<std::vector<CaptureTrackPayload>> read_tracks(const Json& value, std::string_view path, RecordSource source) {
  if (!value.is_array()) return core::json::fail(JsonErrorCode::not_an_array, path);
  std::vector<CaptureTrackPayload> out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i)
    out.push_back(VELMORA_TRY(read_track(value[i], core::json::path_join(path, i), source)));
  return out;
}

void append_track_members(Json& j, const CaptureTrackPayload& t) {
  j["id"] = t.id;
  j["kind"] = core::json::word_of(t.kind, kTrackKindWords);
  j["mediaType"] = core::json::word_of(t.media_type, kTrackMediaTypeWords);
  j["path"] = t.path;
  j["durationMs"] = t.duration_ms;
  j["sizeBytes"] = t.size_bytes;
  // Presence decides, not value: a width of 0 is still written, though the finished check refuses
  // it for video.
  if (t.width_pixels) j["widthPixels"] = *t.width_pixels;
  if (t.height_pixels) j["heightPixels"] = *t.height_pixels;
  if (t.codec) write_codec_field(j, "codec", *t.codec);
  if (t.sample_rate_hz) j["sampleRateHz"] = *t.sample_rate_hz;
  if (t.channel_count) j["channelCount"] = *t.channel_count;
}

Json to_json(const CaptureTrackPayload& t) {
  Json j = Json::object();
  append_track_members(j, t);
  return j;
}

Json to_json(const std::vector<CaptureTrackPayload>& tracks) {
  Json a = Json::array();
  for (const auto& t : tracks) a.push_back(to_json(t));
  return a;
}

std::string_view last_component(std::string_view path) { return core::last_path_name(path); }

const FinishedTrackConvention& finished_track_convention(CaptureTrackKind kind) {
  for (const auto& c : kFinishedTrackConventions) {
    if (c.kind == kind) return c;
  }
  // Each of the six kinds has a row, so this fallback to the screen video row is met only by a
  // kind added without one. The reference points into a constant table and stays valid.
  return kFinishedTrackConventions[0];
}

bool follows_finished_convention(const CaptureTrackPayload& t) {
  const auto& c = finished_track_convention(t.kind);
  if (t.media_type != c.media_type || t.id != c.id) return false;
  if (last_component(t.path) != c.file_name) return false;
  switch (c.format) {
    case TrackFormat::video:
      // value_or(0) refuses an absent size and a zero one alike. Any codec will do, but one must
      // be present.
      return t.width_pixels.value_or(0) != 0 && t.height_pixels.value_or(0) != 0 && t.codec && !t.sample_rate_hz &&
             !t.channel_count;
    case TrackFormat::audio:
      // An empty optional equals no number, so a missing rate or channel count fails just as 44100
      // or 1 would.
      return t.sample_rate_hz == 48000u && t.channel_count == 2 && !t.width_pixels && !t.height_pixels && !t.codec;
    case TrackFormat::data:
      return !t.width_pixels && !t.height_pixels && !t.codec && !t.sample_rate_hz && !t.channel_count;
  }
  return false;
}

}  // namespace velmora::recording::types
