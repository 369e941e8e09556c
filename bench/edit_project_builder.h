/*
 * Fills one in-memory edit project whose lists grow with four counts, so a caller can choose how
 * large the written project becomes. Times come from the loop indexes, so two calls with equal
 * arguments differ only in the random ids of the output versions. The media paths are just joined
 * from the folder; no file is opened or created here.
 */
#pragma once
// Edit projects of a chosen size, built as the main application's records: the
// source of the project benchmarks on both sides of the helper boundary.

#include <filesystem>
#include <string>

#include "core/uuid.h"
#include "editor/types/project.h"

namespace velmora::bench {

namespace fs = std::filesystem;
using namespace velmora::editor;
using types::VideoEditEffect;

inline types::VideoEditProject build_project(const fs::path& folder, const std::string& id, int clips, int effects, int versions,
                              int positions) {
  types::VideoEditProject p;
  p.revision = 1;
  p.source.session_id = id;
  p.source.path = folder / "recording.mp4";
  p.source.duration_ms = static_cast<std::uint64_t>(clips) * 60'000;
  p.source.width_pixels = 1920;
  p.source.height_pixels = 1080;
  p.source.audio_tracks = {{1, types::AudioRole::system}, {2, types::AudioRole::microphone}};
  p.source.camera = types::VideoCameraSource{folder / "camera.mp4", p.source.duration_ms, 1280, 720};
  p.camera = types::VideoCameraLayer{true, {0.7, 0.7, 0.25, 0.25}, types::VideoCameraShape::circle, true, false, {}};
  // A count of zero leaves the recorded positions unset, which is not the same as an empty list.
  // Samples are 100 ms apart, so 8192 of them end at 819,100 ms.
  if (positions > 0) {
    p.camera->recorded_positions.emplace();
    for (int i = 0; i < positions; ++i)
      p.camera->recorded_positions->push_back({static_cast<std::uint64_t>(i) * 100, {0.70123, 0.70456, 0.25, 0.25}});
  }
  for (int i = 0; i < clips; ++i) {
    // Each clip takes the first 59 s of its own minute, so clips never overlap and the last one
    // ends inside the source: clip 49 of 50 ends at 2,999,000 ms of 3,000,000.
    const std::uint64_t start = static_cast<std::uint64_t>(i) * 60'000;
    p.clips.push_back({"clip-" + std::to_string(i), start, start + 59'000, i % 3 == 0 ? 1.5 : 1.0, 0.8,
                       {types::AudioRole::system}});
  }
  const std::uint64_t span = 400;
  for (int i = 0; i < effects; ++i) {
    // Starts are 50 ms apart and each effect lasts 400 ms, so up to eight overlap at any moment.
    // With 300 effects the last runs from 14,950 to 15,350 ms.
    const std::uint64_t start = static_cast<std::uint64_t>(i) * 50;
    const std::string eid = "effect-" + std::to_string(i);
    switch (i % 4) {
      case 0:
        p.overlays.push_back(VideoEditEffect{VideoEditEffect::Text{eid, start, start + span, {0.1, 0.8, 0.8, 0.1},
                                                                   "Caption number " + std::to_string(i), "#FFFFFF",
                                                                   "#00000099", 0.05, {}, {}}});
        break;
      case 1:
        p.overlays.push_back(VideoEditEffect{VideoEditEffect::Zoom{{}, eid, start, start + span, {0.4, 0.6}, 2.0}});
        break;
      case 2:
        p.overlays.push_back(VideoEditEffect{
            VideoEditEffect::Rectangle{eid, start, start + span, {0.2, 0.2, 0.3, 0.3}, "#FF9500", "#FF950033", 0.004}});
        break;
      default:
        p.overlays.push_back(VideoEditEffect{
            VideoEditEffect::Arrow{eid, start, start + span, {0.1, 0.1}, {0.5, 0.5}, "#FF3B30", 0.008}});
        break;
    }
  }
  if (versions > 0) {
    p.output_versions.emplace();
    for (int i = 0; i < versions; ++i) {
      types::VideoOutputVersion v;
      v.id = velmora::core::Uuid::v4().to_string();
      v.name = "Version " + std::to_string(i + 1);
      v.canvas.preset = types::VideoCanvasPreset::custom;
      v.canvas.width_pixels = 1080;
      v.canvas.height_pixels = 1920;
      v.canvas.background = {types::VideoCanvasBackgroundKind::gradient, "#101820", "#2b4a6f", 135};
      v.caption_style = types::VideoCaptionStyle{{0.05, 0.85, 0.9, 0.1}, 0.06};
      p.output_versions->push_back(v);
    }
    // Must stay inside this branch: front() needs a non-empty list, and the active id has to name
    // a version that exists.
    p.active_output_id = p.output_versions->front().id;
  }
  return p;
}

}  // namespace velmora::bench
