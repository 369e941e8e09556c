/*
 * Turns a session into its finished files and announces them in one closing event.
 * stop_recording() finalizes an open segment while stop_capture() runs on another thread, then
 * goes through three batches of child tasks: joining the segments, checking the video files and
 * checking the sound files. Results are handed on by position, so the indices into sizes and
 * checked depend on the order in which the child lists are filled. StopInputs carries the copied
 * paths and settings into the batches, and a batch must succeed before the next one starts.
 */
#include "recording/recording_stop.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "core/try.h"
#include "recording/media_validator.h"
#include "recording/recording_clocks.h"
#include "recording/recording_errors.h"
#include "recording/recording_merger.h"
#include "recording/stop_children.h"
#include "recording/stop_diagnostics.h"
#include "recording/teardown.h"

namespace velmora::native::recording {

namespace {

using Stage = RecordingFailureStage;
using Size = std::optional<std::int64_t>;
using Validated = std::optional<ValidatedRecording>;

// Nanoseconds of the monotonic clock, so a change of the wall clock cannot distort the measured
// spans.
std::uint64_t uptime_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

protocol::NativeFailure failed() { return protocol::NativeFailure{recording_failed()}; }
protocol::NativeFailure unexpected(std::string detail) { return protocol::NativeFailure{protocol::UnexpectedError{std::move(detail)}}; }

// The word ends up in the failure text built by merged(). The return after the switch covers a
// value outside the enumerators.
const char* word(RecordingMergeError error) {
  switch (error) {
    case RecordingMergeError::noSegments: return "noSegments";
    case RecordingMergeError::invalidSegment: return "invalidSegment";
    case RecordingMergeError::missingVideo: return "missingVideo";
    case RecordingMergeError::compositionFailed: return "compositionFailed";
    case RecordingMergeError::exportFailed: return "exportFailed";
  }
  return "exportFailed";
}

// Wraps the size in an optional, so a join that ran yields a value and a track that is off yields
// an empty one. A merge error becomes an unexpected error with a text such as merge: noSegments.
protocol::NativeResult<Size> merged(MergeResult<std::int64_t> result) {
  if (!result) return std::unexpected(unexpected(std::string("merge: ") + word(result.error())));
  return Size{*result};
}

// What every child works on, copied before the first one starts.
struct StopInputs {
  // Kept in the order stored_segments() returns them, which is the order each merge receives.
  std::vector<std::string> segments;
  std::string screen, camera, system_audio, microphone, share_video;
  bool with_camera = false, with_system_audio = false, with_microphone = false;
  // From 0 to 2. It sets how many sound tracks go into the share video and how many its check
  // expects there.
  std::int64_t audio_track_count = 0;
  std::int64_t frame_rate = 30;
  // The total active time in thousandths of a second, 5500 over 1000 for 5.5 s; the video checks
  // receive it as their fallback.
  MediaTime fallback;
};

// Fills five places in a fixed order: screen, camera, system audio, microphone, share video. A
// track that is off keeps its place with a child that returns an empty size at once. Leaving it
// out would shift the later results, and build_tracks() reads the microphone from sizes[3]
// whatever else is on. The children copy the inputs but hold a reference to parts, which must
// outlive them.
std::vector<StopChild<Size>> merge_children(const StopInputs& in, const RecordingSessionParts& parts) {
  // Each child builds its own merger when it runs, since the cancel flag reaches the merge media
  // only through this call.
  const auto merger = [&parts](const CancelFlag& cancelled) { return RecordingMerger(parts.make_merge_media(cancelled)); };
  const auto off = [](const CancelFlag&) -> protocol::NativeResult<Size> { return Size{}; };
  std::vector<StopChild<Size>> children;
  children.push_back([in, merger](const CancelFlag& c) {
    return merged(merger(c).merge_video_track(in.segments, in.screen, 0));
  });
  if (in.with_camera)
    children.push_back([in, merger](const CancelFlag& c) {
      return merged(merger(c).merge_video_track(in.segments, in.camera, 1));
    });
  else
    children.push_back(off);
  if (in.with_system_audio)
    children.push_back([in, merger](const CancelFlag& c) {
      return merged(merger(c).merge_audio(in.segments, in.system_audio, 0));
    });
  else
    children.push_back(off);
  if (in.with_microphone)
    children.push_back([in, merger](const CancelFlag& c) {
      // The microphone is sound track 1 of a segment when system audio is recorded too, and track
      // 0 when it is alone.
      return merged(merger(c).merge_audio(in.segments, in.microphone, in.with_system_audio ? 1 : 0));
    });
  else
    children.push_back(off);
  children.push_back([in, merger](const CancelFlag& c) {
    std::vector<std::int64_t> indices;
    // Two sounds give the indices 0 and 1; with no sound the list stays empty.
    for (std::int64_t i = 0; i < in.audio_track_count; ++i) indices.push_back(i);
    return merged(merger(c).merge_share_video(in.segments, indices, in.share_video));
  });
  return children;
}

// The results come back as screen, camera, share video, with an empty one in the place of a camera
// that is off. The separate screen and camera files are checked for one video track and no sound,
// the share video for one video track and audio_track_count sound tracks. Each check copies the
// shared pointer, which keeps the reader alive as long as the child exists.
std::vector<StopChild<Validated>> validation_children(const StopInputs& in, std::shared_ptr<const EncodedSampleReader> reader) {
  const auto check = [in, reader](std::string path, std::int64_t audio) {
    return [in, reader, path = std::move(path), audio](const CancelFlag&) -> protocol::NativeResult<Validated> {
      return Validated{VELMORA_TRY(validate_recording(*reader, path, in.fallback, 1, audio, in.frame_rate))};
    };
  };
  std::vector<StopChild<Validated>> children;
  children.push_back(check(in.screen, 0));
  if (in.with_camera)
    children.push_back(check(in.camera, 0));
  else
    children.push_back([](const CancelFlag&) -> protocol::NativeResult<Validated> { return Validated{}; });
  children.push_back(check(in.share_video, in.audio_track_count));
  return children;
}

// Needs the validated screen duration, so it can be built only after the video checks. A sound
// that is off returns true without its path being read, as no join wrote that file.
std::vector<StopChild<bool>> audio_children(const StopInputs& in, std::shared_ptr<const EncodedSampleReader> reader,
                                            std::int64_t screen_ms) {
  const auto check = [reader, screen_ms](bool on, std::string path) -> StopChild<bool> {
    return [reader, screen_ms, on, path = std::move(path)](const CancelFlag&) -> protocol::NativeResult<bool> {
      if (on) VELMORA_TRY_VOID(validate_audio(*reader, path, screen_ms));
      return true;
    };
  };
  return {check(in.with_system_audio, in.system_audio), check(in.with_microphone, in.microphone)};
}

// The stream's stop on a thread of its own. Destroying the future waits for
// it, so the stream is never released while the stop still runs.
std::future<protocol::NativeResult<std::uint64_t>> start_stream_stop(RecordingScreenStream& stream) {
  // Without launch::async the library may put the call off until get(), and the stream would run
  // on through all the merges. The lambda holds a reference, so the stream must outlive the
  // future.
  return std::async(std::launch::async, [&stream] { return stop_capture(stream); });
}

struct Tracks {
  std::vector<CaptureTrackPayload> list;
  std::int64_t screen_ms = 0;
};

// Lists the screen first, then the optional tracks that are on. Each entry carries the screen's
// duration, so the tracks share one length; the camera's own duration is only compared with it.
protocol::NativeResult<Tracks> build_tracks(const RecordingSession& session, const StopInputs& in,
                                       const std::vector<Size>& sizes, const std::vector<Validated>& checked) {
  const RecordingSettingsDTO& settings = session.settings();
  const std::int64_t screen_ms = checked[0]->duration_ms;
  const RecordingCodec codec = settings.effective_codec();
  Tracks out{{}, screen_ms};
  out.list.push_back(CaptureTrackPayload{"screen", CaptureTrackKind::screenVideo, CaptureTrackMediaType::video,
                                         in.screen, screen_ms, *sizes[0], session.plan.output_width,
                                         session.plan.output_height, codec, std::nullopt, std::nullopt});
  if (in.with_camera) {
    if (!sizes[1] || !checked[1]) return std::unexpected(failed());
    // A camera file whose length does not match the screen's fails the whole stop; the track is
    // not quietly left out.
    if (!RecordingTrackTimeline::camera_matches(screen_ms, checked[1]->duration_ms, in.frame_rate))
      return std::unexpected(failed());
    if (!session.camera_pixel_size) return std::unexpected(protocol::NativeFailure{camera_unavailable()});
    out.list.push_back(CaptureTrackPayload{"camera", CaptureTrackKind::cameraVideo, CaptureTrackMediaType::video,
                                           in.camera, screen_ms, checked[1]->size_bytes,
                                           static_cast<std::int64_t>(session.camera_pixel_size->width),
                                           static_cast<std::int64_t>(session.camera_pixel_size->height), codec,
                                           std::nullopt, std::nullopt});
  }
  // Appends one sound track, or nothing when that sound is off. A sound that is on but has no size
  // is a failure.
  const auto audio = [&](bool on, const Size& size, const char* id, CaptureTrackKind kind,
                         const std::string& path) -> protocol::NativeResult<void> {
    if (!on) return {};
    if (!size) return std::unexpected(failed());
    out.list.push_back(CaptureTrackPayload{id, kind, CaptureTrackMediaType::audio, path, screen_ms, *size,
                                           std::nullopt, std::nullopt, std::nullopt, 48'000, 2});
    return {};
  };
  VELMORA_TRY_VOID(audio(in.with_system_audio, sizes[2], "system-audio", CaptureTrackKind::systemAudio, in.system_audio));
  VELMORA_TRY_VOID(audio(in.with_microphone, sizes[3], "microphone", CaptureTrackKind::microphoneAudio, in.microphone));
  return out;
}

// Has to run after the last segment is finalized; earlier, the segment list would lack that
// segment and total_ms its duration.
StopInputs stop_inputs(const RecordingSession& session, std::int64_t total_ms) {
  const RecordingSettingsDTO& settings = session.settings();
  const RecordingSegmentStore& store = *session.store;
  StopInputs in;
  for (const auto& segment : store.stored_segments()) in.segments.push_back(segment.path);
  in.screen = store.screen_output_path().string();
  in.camera = store.camera_output_path().string();
  in.system_audio = store.system_audio_output_path().string();
  in.microphone = store.microphone_output_path().string();
  in.share_video = store.final_output_path().string();
  in.with_camera = settings.camera;
  in.with_system_audio = settings.system_audio;
  in.with_microphone = settings.microphone;
  in.audio_track_count = (settings.system_audio ? 1 : 0) + (settings.microphone ? 1 : 0);
  in.frame_rate = settings.frame_rate;
  in.fallback = MediaTime::make(total_ms, 1000);
  return in;
}

}  // namespace

// Gives a time only for a stop that succeeded, since a failure returns before the elapsed time is
// taken.
protocol::NativeResult<std::uint64_t> stop_capture(RecordingScreenStream& stream) {
  const std::uint64_t started = uptime_ns();
  VELMORA_TRY_VOID(stop_stream(stream));
  return elapsed_ms(started, uptime_ns());
}

// session.stage is set ahead of the steps, so after an early return it still tells which one was
// under way. Once the stream stop has started, an early return also waits for its thread, through
// the destructor of stream_stop.
protocol::NativeResult<void> stop_recording(RecordingSession& session, std::uint64_t stop_requested_ns) {
  if (session.badge) session.badge->close();

  // Read before the slow work, so the capture length does not include merging and checking. A time
  // before the session epoch is refused, which keeps the subtraction further down from going below
  // zero.
  const auto stop_host_ns = RecordingHostClock::now_nanoseconds();
  if (!stop_host_ns || *stop_host_ns < session.session_epoch_ns) return std::unexpected(failed());
  // Finalized time plus what the open segment has recorded so far: 4000 ms and 1500 ms are
  // reported as 5500 ms. With no open segment nothing is added.
  const std::int64_t active_ms =
      session.accumulated_ms + (session.active ? positive_milliseconds(session.active->writer->recorded_duration()) : 0);
  if (!session.events.write(event::StateChanged{session.session_id(), RecordingPhase::stopping, active_ms}))
    return std::unexpected(unexpected("the stateChanged line cannot be written"));

  StopMergeTimes times;
  times.started_at_ns = stop_requested_ns;
  std::future<protocol::NativeResult<std::uint64_t>> stream_stop;
  if (!session.active) {
    session.stage = Stage::stopStream;
    stream_stop = start_stream_stop(*session.stream);
  } else {
    session.stage = Stage::stopFinalize;
    // Moving the value out leaves the optional engaged, so the reset is needed to show that no
    // segment is open, also when finalize() fails below.
    const ActiveRecordingSegment segment = std::move(*session.active);
    session.active.reset();
    // Off the stream first, so the writer takes no sample while the stream stops.
    times.detach = segment.writer->detach(*session.stream);
    stream_stop = start_stream_stop(*session.stream);
    // The writer is already detached, so finalize() gets a null stream along with the flag that
    // makes it skip that step. The accumulated time passed in does not yet include this segment;
    // it is added right after.
    const auto finalized = VELMORA_TRY(finalize(segment, *session.store, session.events, *session.parts.samples,
                                                FinalizeOptions{nullptr, session.accumulated_ms, false, true}));
    session.accumulated_ms += finalized.duration_ms;
    times.writer_finish_ms = finalized.writer_finish_ms;
    times.segment_validation_ms = finalized.segment_validation_ms;
  }
  const std::int64_t total_ms = session.accumulated_ms;
  if (session.bubble) VELMORA_TRY_VOID(session.bubble->finish(total_ms));

  const StopInputs inputs = stop_inputs(session, total_ms);
  times.merge_started_at_ns = uptime_ns();
  session.stage = Stage::stopParallelMerge;
  // Each batch gets a fresh cancel flag of its own. The sizes come back in the order
  // merge_children() filled.
  const auto sizes = VELMORA_TRY(
      run_stop_children(merge_children(inputs, session.parts), std::make_shared<std::atomic<bool>>(false)));
  times.merge_ended_at_ns = uptime_ns();

  session.stage = Stage::stopParallelValidate;
  const auto checked = VELMORA_TRY(run_stop_children(validation_children(inputs, session.parts.samples),
                                                     std::make_shared<std::atomic<bool>>(false)));
  // From here on this is the reference length for the sound checks, the share video and the track
  // entries.
  const std::int64_t screen_ms = checked[0]->duration_ms;
  VELMORA_TRY_VOID(run_stop_children(audio_children(inputs, session.parts.samples, screen_ms),
                                     std::make_shared<std::atomic<bool>>(false)));
  times.validation_ended_at_ns = uptime_ns();
  // checked[2] is the share video, held to the same duration test as the camera.
  if (!RecordingTrackTimeline::camera_matches(screen_ms, checked[2]->duration_ms, inputs.frame_rate))
    return std::unexpected(failed());
  Tracks tracks = VELMORA_TRY(build_tracks(session, inputs, sizes, checked));

  session.stage = Stage::stopInteractions;
  if (session.interactions) VELMORA_TRY_VOID(session.interactions->finish());
  const std::string events_path = session.store->interaction_events_path().string();
  // Looked up after finish(), so the size is that of the finished file. A missing or empty file
  // adds no track and is not a failure.
  if (const auto size = nonempty_regular_file_size(events_path))
    tracks.list.push_back(CaptureTrackPayload{"interaction-events", CaptureTrackKind::interactionEvents,
                                              CaptureTrackMediaType::data, events_path, screen_ms, *size,
                                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  if (screen_ms < 0) return std::unexpected(failed());
  // Whole milliseconds from the epoch to the stop, but never less than the screen video. A stop
  // after 9999.9 ms is cut to 9999, and with 10000 ms of screen the result is 10000.
  const std::int64_t capture_ms =
      std::max(static_cast<std::int64_t>((*stop_host_ns - session.session_epoch_ns) / 1'000'000), screen_ms);

  session.stage = Stage::stopCompleteEvent;
  const RecordingSettingsDTO& settings = session.settings();
  const event::Completed completed{
      .session_id = session.session_id(),
      .clock = CaptureSessionClock{session.session_epoch_ns, capture_ms, screen_ms},
      .tracks = std::move(tracks.list),
      .deliverables = {CaptureDeliverablePayload{"share-video", CaptureDeliverableKind::shareVideo, inputs.share_video,
                                                 screen_ms, *sizes[4], session.plan.output_width,
                                                 session.plan.output_height, settings.effective_codec()}},
  };
  // The last step that can return an error. A stream stop that failed is reported only in the
  // diagnostics below, as the files are already announced.
  if (!session.events.write(completed)) return std::unexpected(unexpected("the completed line cannot be written"));

  report_stop_merge_diagnostics(session.diagnostics_fd, times);
  const auto stream_stopped = stream_stop.get();
  report_stream_stop_diagnostics(session.diagnostics_fd,
                                 stream_stopped ? std::optional<std::uint64_t>(*stream_stopped) : std::nullopt,
                                 !stream_stopped);
  // Comes after get(), so the stop thread is done with the stream before the session's resources
  // go.
  release_session_resources(session);
  return {};
}

}  // namespace velmora::native::recording
