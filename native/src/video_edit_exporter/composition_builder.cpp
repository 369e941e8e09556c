/*
 * Opens the source recording, checks it against the project and assembles what the render needs,
 * returning at the first failure. The timing plan comes early because the camera's ranges are
 * clamped per insertion of that plan. A project that leaves the frame as it is returns halfway
 * with the oriented screen size and no instruction. Otherwise the crop, the freeze frames and the
 * interaction events, moved onto output time, are gathered into one instruction that spans the
 * output from 0 to the plan's duration.
 */
#include "video_edit_exporter/composition_builder.h"

#include <algorithm>
#include <cmath>

#include "recording/interaction_event_file.h"
#include "video_edit_exporter/composition_rules.h"
#include "video_edit_exporter/crop_plan.h"

namespace velmora::native::video_edit_exporter {
namespace {

using protocol::NativeFailure;
using protocol::NativeResult;
using video_edit::VideoEffectCompositionInstruction;

std::unexpected<NativeFailure> fail(VideoEditExportError error) { return std::unexpected(NativeFailure{error}); }

RenderSize stored_size(const EditVideoTrack& track) {
  return {static_cast<double>(track.width), static_cast<double>(track.height)};
}

bool is_cursor(const recording::InteractionEventDTO& event) {
  return std::holds_alternative<recording::InteractionCursorEvent>(event.event);
}

}  // namespace

NativeResult<BuiltComposition> build_composition(const video_edit_models::ValidatedVideoEditExportRequest& request,
                                                 const EditMedia& media, const InteractionEventLoader& load_events) {
  const auto& project = request.request.project;

  auto source = media.open(request.source_url);
  if (!source) return std::unexpected(source.error());
  if (!source->composable) return fail(VideoEditExportError::invalidMedia);
  const auto duration = source->duration_seconds;
  // Infinity would pass the test for a positive value, so finiteness is asked separately.
  if (!duration || !std::isfinite(*duration) || !(*duration > 0)) return fail(VideoEditExportError::invalidMedia);
  if (source->video.empty()) return fail(VideoEditExportError::invalidMedia);
  // The plan's audio instructions name tracks by index, so a file with 2 tracks needs exactly the
  // indexes 0 and 1 in the project.
  if (!audio_tracks_match(project, source->audio_track_count)) return fail(VideoEditExportError::invalidMedia);

  BuiltComposition built;
  built.screen = source->video.front();
  built.audio_track_count = source->audio_track_count;
  auto plan = VideoEditCompositionPlan::build(project);
  if (!plan) return fail(plan.error());
  built.plan = std::move(*plan);

  // A hidden camera is never read, so a missing camera file cannot fail it.
  const auto* camera_layer = effective_camera(project);
  std::optional<EditVideoTrack> camera;
  if (request.camera_url && camera_layer && camera_layer->visible) {
    auto camera_asset = media.open(*request.camera_url);
    if (!camera_asset || !camera_asset->composable || camera_asset->video.empty())
      return fail(VideoEditExportError::invalidMedia);
    camera = camera_asset->video.front();
    std::vector<TimeRangeMs> ranges;
    for (const auto& insertion : built.plan.insertions) {
      // A clip of 4000 to 6000 ms against a camera that ends at 5000 keeps 4000 to 5000, while a
      // clip starting at 5000 has no overlap and fails the whole build.
      const auto clamped = clamp_range(insertion.source_range, camera->time_range);
      if (!clamped) return fail(VideoEditExportError::invalidMedia);
      ranges.push_back(*clamped);
    }
    built.camera_ranges = std::move(ranges);
  }

  built.audio_mix = built.audio_track_count > 0 && changes_clip_audio(project);
  built.frames_per_second = output_frames_per_second(built.screen.nominal_frame_rate);

  const RenderSize oriented = oriented_size(stored_size(built.screen), built.screen.transform);
  if (!(oriented.width > 0) || !(oriented.height > 0)) return fail(VideoEditExportError::invalidMedia);

  if (!requires_custom_compositor(project)) {
    built.render_size = oriented;
    built.camera_ranges.reset();  // only a visible camera makes the compositor needed
    return built;
  }

  // Checked before the freeze frames are decoded, so a refused crop costs no decoding.
  const auto crop = VideoEditCropPlan::make(stored_size(built.screen), built.screen.transform, project.crop);
  if (!crop) return fail(crop.error());
  const auto* active = project.active_output();

  auto instruction = std::make_shared<VideoEffectCompositionInstruction>();
  auto frozen = media.freeze_frames(request.source_url, freeze_times(project.overlays));
  if (!frozen) return std::unexpected(frozen.error());
  instruction->freeze_frames = std::move(*frozen);

  const auto* interaction = interaction_effect(project.overlays);
  const bool follow = follows_cursor(project.overlays);
  std::vector<recording::InteractionEventDTO> events;
  // A hidden interaction effect still supplies events when a zoom follows the cursor. Without an
  // interaction effect nothing is loaded, and a following zoom is then refused below for want of
  // cursor events.
  if (interaction && (interaction->visible || follow)) {
    auto loaded = load_events(interaction->source_path);
    if (!loaded) return std::unexpected(loaded.error());
    events = std::move(*loaded);
  }
  if (follow && std::ranges::none_of(events, is_cursor)) return fail(VideoEditExportError::invalidProject);
  const auto retimed = recording::map_to_output(events, project.clips);

  // An active output fixes the frame at its canvas size; content_render_size below still carries
  // the crop's own size.
  const RenderSize render_size =
      active ? RenderSize{static_cast<double>(active->canvas.width_pixels), static_cast<double>(active->canvas.height_pixels)}
             : crop->render_size;

  instruction->start_ms = 0;
  instruction->duration_ms = built.plan.duration_ms;
  instruction->required_source_track_ids = {kScreenTrackId};
  instruction->source_track_id = kScreenTrackId;
  instruction->natural_size = stored_size(built.screen);
  instruction->preferred_transform = built.screen.transform;
  instruction->crop = project.crop;
  instruction->content_render_size = crop->render_size;
  instruction->render_size = render_size;
  if (active) instruction->output = *active;
  // camera is set only if its file was opened, so a hidden camera gets no track id, although its
  // layer is still passed on below.
  if (camera) {
    instruction->required_source_track_ids.push_back(kCameraTrackId);
    instruction->camera_track_id = kCameraTrackId;
    instruction->camera_natural_size = stored_size(*camera);
    instruction->camera_preferred_transform = camera->transform;
  }
  if (camera_layer) instruction->camera = camera_layer->mapped_to_output(project.clips);
  instruction->effects = project.output_effects();
  if (interaction) instruction->interaction = *interaction;
  instruction->interaction_index = video_edit::InteractionEventIndex(retimed);
  // Reads instruction->effects, so it must come after the assignment above; it shares the re-timed
  // events with the index.
  instruction->follow_plan = video_edit::CursorFollowPlan(project.clips, instruction->effects, project.crop, retimed);

  built.instruction = std::move(instruction);
  built.render_size = render_size;
  return built;
}

}  // namespace velmora::native::video_edit_exporter
