#pragma once
// The camera bubble: the live camera picture in a floating window over the
// capture area for the whole recording. The user drags it with the first
// button or nudges it with the arrow keys (after a click on it); Escape during
// a drag puts it back. While a segment is being recorded every position is
// logged on the recording's active timeline and camera-layout.json is
// rewritten after every finished gesture, at every pause and at the end.
//
// Thread: everything but capture_exclusion_application() and the destructor
// runs on the overlay loop's thread. The only data shared with other threads
// is the camera's latest frame, read through `latest_frame` under the
// source's own lock, and the layouts handed to the writer's thread, which
// syncs them to disk while the loop goes on painting.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "protocol/native_failure.h"
#include "recording/camera_layout_writer.h"
#include "recording/camera_overlay_source.h"
#include "recording/overlay_window.h"
#include "recording/overlay_window_registry.h"
#include "recording/recorded_camera_layout.h"
#include "recording/recording_clocks.h"
#include "recording/recording_overlay_registration.h"
#include "recording/recording_plan.h"
#include "recording/recording_request.h"

namespace velmora::native::recording {

struct OverlayServices {
  std::shared_ptr<OverlayLoop> loop;
  std::shared_ptr<OverlayWindowRegistry> registry;
  std::shared_ptr<const RecordingOverlayRegistration> registration;
};

using LatestCameraFrame = std::function<CameraFramePtr()>;

class RecordingCameraOverlay final : public OverlayWindowEvents,
                                     public std::enable_shared_from_this<RecordingCameraOverlay> {
 public:
  // Writes the first camera-layout.json (one position at 0 ms), then shows
  // the bubble. A layout file already in the folder fails with outputFailed,
  // leaves that file alone and shows nothing. `failure_handler` may be called
  // from the loop thread; it must be safe there.
  static protocol::NativeResult<std::shared_ptr<RecordingCameraOverlay>> create(
      OverlayServices services, std::shared_ptr<const HostClock> clock, LatestCameraFrame latest_frame,
      const RecordingRequestDTO& request, const RecordingConfigurationPlan& plan,
      std::function<void()> failure_handler);
  ~RecordingCameraOverlay() override;

  // Waits for the window to be on screen (at most 8 looks, 25 ms apart) and
  // answers the helper's own application. Meant for the session's thread: on
  // the loop thread the looks would stall the bubble while they sleep.
  protocol::NativeResult<RecordingOverlayApplication> capture_exclusion_application();

  // A segment is being written from `active_duration_ms` on; its first screen
  // frame was at `epoch_host_time_ns`. Logs the current position then.
  void start_segment(std::int64_t active_duration_ms, std::uint64_t epoch_host_time_ns);
  // Moves are shown but no longer logged; the file is rewritten.
  void pause_segment();
  // Cuts the log at the final duration and writes the final file; fails when
  // that write fails or when any earlier write did.
  protocol::NativeResult<void> finish(std::int64_t duration_ms);
  // Waits until the last rewrite is on disk; answers whether every rewrite so
  // far succeeded (a failure has then also been reported).
  bool settle_layout_writes();
  // Stops the refresh and closes the window; later calls do nothing.
  void close();

  const RecordedCameraLayout& layout() const { return layout_; }
  bool failed() const { return failed_; }
  std::uint32_t window_number() const { return window_number_; }

  void pointer_pressed(OverlayPoint root) override;
  void pointer_dragged(OverlayPoint root) override;
  void pointer_released(OverlayPoint root) override;
  void key_pressed(OverlayKey key) override;

 private:
  RecordingCameraOverlay(OverlayServices services, std::shared_ptr<const HostClock> clock,
                         LatestCameraFrame latest_frame, models::Rect capture_rect, std::string file_path,
                         RecordedCameraLayout layout, std::function<void()> failure_handler);

  void move(double dx, double dy);
  void place_panel();
  void refresh();
  void append_position(std::int64_t time_ms);
  void persist_or_fail();
  void fail();

  const OverlayServices services_;
  const std::shared_ptr<const HostClock> clock_;
  const LatestCameraFrame latest_frame_;
  const models::Rect capture_rect_;
  const std::string file_path_;
  const std::function<void()> failure_handler_;

  // Loop thread only, from here on.
  std::unique_ptr<OverlayWindow> window_;
  std::uint32_t window_number_ = 0;  // fixed once created; read by any thread
  RecordedCameraLayout layout_;
  std::optional<OverlayLoop::TimerId> timer_;
  std::optional<std::uint64_t> segment_epoch_ns_;
  std::int64_t base_ms_ = 0;
  bool failed_ = false;
  std::optional<OverlayPoint> previous_;
  OverlayPoint drag_start_origin_;
  // The picture on screen came from this frame at this size: a tick without a
  // newer frame draws nothing.
  CameraFramePtr shown_frame_;
  image::PixelRect shown_frame_rect_;
  // Last, so it ends (writing what still waits) before anything above goes.
  std::unique_ptr<CameraLayoutWriter> writer_;
};

}  // namespace velmora::native::recording
