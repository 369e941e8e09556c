/*
 * Reads the video editor's helper replies from JSON and checks their values. Each `from_json`
 * fills a struct or returns the first read error, and the range and consistency checks wait for a
 * separate `validate` call. `InspectedAudioTrack` has no check of its own; the inspection payload
 * that holds the tracks compares them with one another. Paths in the waveform, export and
 * inspection replies all pass the same text test.
 */
#include "platform/editor_payloads.h"

#include <cmath>

#include "core/try.h"

namespace velmora::platform::editor_payloads {

using core::json::Fields;

bool is_absolute_without_parent_step(std::string_view path) {
  if (!path.starts_with('/')) return false;
  std::size_t start = 0;
  // Walks the pieces between slashes. "/a/../b" gives "", "a" and then "..", which is refused,
  // while "/a/..b" passes because only a whole piece counts. For the last piece `end` is the
  // path's size, so `start` moves one past it and the loop ends. Empty pieces, as in "/a//b" or
  // after a final slash, are accepted.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

Result<VideoAudioWaveform> VideoAudioWaveform::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 3> members{"sourcePath", "sampleCount", "amplitudes"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  VideoAudioWaveform w;
  w.source_path = VELMORA_TRY(f.required<std::string>("sourcePath"));
  w.sample_count = VELMORA_TRY(f.required<std::uint32_t>("sampleCount"));
  w.amplitudes = VELMORA_TRY(f.required<std::vector<double>>("amplitudes"));
  return w;
}

Validation VideoAudioWaveform::validate() const {
  // The declared count must equal the real number of amplitudes and lie in 64 to 2,048, both
  // included. A reply that declares 64 but carries 63 values is refused.
  bool ok = is_absolute_without_parent_step(source_path) && sample_count >= 64 && sample_count <= 2'048 &&
            amplitudes.size() == sample_count;
  // -0.0 >= 0 holds, so a negative zero passes as the silence it is.
  for (double a : amplitudes) ok = ok && std::isfinite(a) && a >= 0 && a <= 1;
  if (!ok) return std::unexpected("video audio waveform is invalid");
  return {};
}

Result<NativeExportPayload> NativeExportPayload::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 5> members{"outputPath", "durationMs", "widthPixels",
                                                           "heightPixels", "sizeBytes"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  NativeExportPayload p;
  p.output_path = VELMORA_TRY(f.required<std::string>("outputPath"));
  p.duration_ms = VELMORA_TRY(f.required<std::uint64_t>("durationMs"));
  p.width_pixels = VELMORA_TRY(f.required<std::uint32_t>("widthPixels"));
  p.height_pixels = VELMORA_TRY(f.required<std::uint32_t>("heightPixels"));
  p.size_bytes = VELMORA_TRY(f.required<std::uint64_t>("sizeBytes"));
  return p;
}

Validation NativeExportPayload::validate() const {
  // A zero in any of these numbers refuses the whole reply.
  if (!is_absolute_without_parent_step(output_path) || duration_ms == 0 || width_pixels == 0 || height_pixels == 0 ||
      size_bytes == 0)
    return std::unexpected("video export metadata is invalid");
  return {};
}

Result<InspectedAudioTrack> InspectedAudioTrack::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 2> members{"sourceTrackIndex", "role"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  InspectedAudioTrack t;
  t.source_track_index = VELMORA_TRY(f.required<std::uint32_t>("sourceTrackIndex"));
  t.role = VELMORA_TRY(f.required<std::string>("role"));
  return t;
}

Result<NativeInspectionPayload> NativeInspectionPayload::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 5> members{"sourcePath", "durationMs", "widthPixels",
                                                           "heightPixels", "audioTracks"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  NativeInspectionPayload p;
  p.source_path = VELMORA_TRY(f.required<std::string>("sourcePath"));
  p.duration_ms = VELMORA_TRY(f.required<std::uint64_t>("durationMs"));
  p.width_pixels = VELMORA_TRY(f.required<std::uint32_t>("widthPixels"));
  p.height_pixels = VELMORA_TRY(f.required<std::uint32_t>("heightPixels"));
  p.audio_tracks = VELMORA_TRY(f.required<std::vector<InspectedAudioTrack>>("audioTracks"));
  return p;
}

Validation NativeInspectionPayload::validate() const {
  if (!is_absolute_without_parent_step(source_path) || duration_ms == 0 || width_pixels == 0 || height_pixels == 0)
    return std::unexpected("video inspection metadata is invalid");
  bool has_mixed = false;
  bool has_separate = false;
  // Each track is compared with those before it, so every pair is checked once and neither a
  // source index nor a role may repeat. An empty list passes.
  for (std::size_t i = 0; i < audio_tracks.size(); ++i) {
    const auto& track = audio_tracks[i];
    for (std::size_t j = 0; j < i; ++j) {
      if (audio_tracks[j].source_track_index == track.source_track_index || audio_tracks[j].role == track.role)
        return std::unexpected("video inspection audio mapping is invalid");
    }
    (track.role == "mixed" ? has_mixed : has_separate) = true;
  }
  // Any role other than "mixed" counts as separate. As roles cannot repeat, a list with "mixed"
  // holds exactly that one track: "microphone" with "system" passes, "mixed" with "system" does
  // not.
  if (has_mixed && has_separate) return std::unexpected("mixed audio cannot be combined with separate roles");
  return {};
}

Result<CaptionSummary> CaptionSummary::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 2> members{"status", "cueCount"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  VELMORA_TRY_VOID(f.only(members));
  CaptionSummary s;
  s.status = VELMORA_TRY(types::enum_member<CaptionStatus>(f, "status"));
  s.cue_count = VELMORA_TRY(f.required<std::uint64_t>("cueCount"));
  return s;
}

Validation CaptionSummary::validate() const {
  bool ready = status == CaptionStatus::ready;
  // Cues and the ready status must come together: ready with 0 cues is refused, and so is
  // `no_speech` with 3. The upper limit itself is allowed.
  bool ok = cue_count <= max_caption_cues && ready == (cue_count >= 1);
  if (!ok) return std::unexpected("invalid caption summary");
  return {};
}

}  // namespace velmora::platform::editor_payloads
