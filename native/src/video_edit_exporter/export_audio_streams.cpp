/*
 * Derives the list of output audio streams from the plan: nothing for no tracks, one untitled
 * default stream for a single track, and otherwise a default mix followed by one stream per track.
 * Titles come from the first instruction that names the track.
 */
#include "video_edit_exporter/export_audio_streams.h"

namespace velmora::native::video_edit_exporter {
namespace {

using video_edit_models::VideoEditAudioRole;

const char* role_title(VideoEditAudioRole role) {
  switch (role) {
    case VideoEditAudioRole::system: return "System audio";
    case VideoEditAudioRole::microphone: return "Microphone";
    case VideoEditAudioRole::mixed: return "Audio (system + microphone)";
  }
  return "Audio";
}

std::string title_of(const VideoEditCompositionPlan& plan, std::int64_t track) {
  for (const auto& instruction : plan.audio_instructions)
    if (instruction.source_track_index == track) return role_title(instruction.role);
  // No instruction names this track; counting from one, index 1 becomes "Audio 2".
  return "Audio " + std::to_string(track + 1);
}

}  // namespace

float clip_gain(const VideoEditCompositionPlan& plan, bool audio_mix, std::size_t clip, std::int64_t track) {
  if (!audio_mix || clip >= plan.insertions.size()) return 1;
  const std::int64_t start = plan.insertions[clip].output_start_ms;
  for (const auto& instruction : plan.audio_instructions)
    if (instruction.source_track_index == track && instruction.output_range.start_ms == start) return instruction.volume;
  return 1;
}

std::vector<ExportAudioStream> export_audio_streams(const VideoEditCompositionPlan& plan, std::int64_t track_count) {
  std::vector<ExportAudioStream> streams;
  if (track_count <= 0) return streams;
  if (track_count == 1) return {{{0}, true, ""}};
  ExportAudioStream mix{{}, true, ""};
  // Tracks 0 (system) and 1 (microphone) give a mix of both titled "System audio + Microphone",
  // then streams for 0 and 1 alone.
  for (std::int64_t j = 0; j < track_count; ++j) {
    mix.source_tracks.push_back(j);
    mix.title += (j == 0 ? "" : " + ") + title_of(plan, j);
  }
  streams.push_back(std::move(mix));
  for (std::int64_t j = 0; j < track_count; ++j) streams.push_back({{j}, false, title_of(plan, j)});
  return streams;
}

}  // namespace velmora::native::video_edit_exporter
