#pragma once
// The recording screen stream of a Wayland session: one monitor through the
// desktop's ScreenCast portal (linux/portal_screencast.h), its PipeWire frames
// read in shared memory (linux/pipewire_screen_reader.h), cut to the
// recorded area and handed to the segment writer as the X11 stream hands
// its grabs, at most one per frame interval: the latest picture of an
// interval wins, and a still screen sends nothing (the writer's heartbeat
// repeats the last picture). The pointer: where the recording wants its
// positions and the portal offers cursor metadata, each position goes to the
// session's StreamPointer (linux/stream_pointer.h) and the pointer, when the
// recording shows it, is drawn into the frames from the stream's picture of
// it; otherwise the compositor draws it in (or leaves it out) and the
// recording has no positions. System audio is the default output's monitor, as on X11.
//
// The portal may ask the person first; the restore token of an earlier grant
// (kept by linux/screen_grant_file) skips that, and the token the portal
// gives back replaces it.
//
// The portal shares the monitor the person chose, which need not be the one
// the recorded area is on: the stream's geometry names the monitor it shows
// (linux/screencast_monitor.h) among the session's monitors. A restored
// grant of another monitor is asked again, once; a monitor the person chose
// that is not the recording's is refused with what to choose instead. The
// area is cut in the stream's own pixels, which a scaled output has more of.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/unique_fd.h"
#include "linux/pipewire_screen_reader.h"
#include "linux/stream_lifecycle.h"
#include "linux/stream_output_slots.h"
#include "linux/stream_pointer.h"
#include "recording/capture_devices.h"
#include "recording/recording_screen_stream.h"
#include "screenshot/screen.h"

namespace velmora::native::linux_platform {

// The stream's pixels within `area` into `frame` as B, G, R, X; the part of
// `area` outside the picture stays black, so a monitor that shrank mid-way
// gives frames of the size the writer expects.
void cut_stream_pixels(const PipeWirePixels& pixels, const screenshot::PixelRect& area, recording::ScreenFrame& frame);

// The device pixels of `configuration`'s source_rect.
screenshot::PixelRect stream_area(const recording::StreamConfiguration& configuration);

// The refusal of a stream of `shown` (none: a monitor the geometry could not
// name) for an area on `wanted`, naming both as the share dialog does.
protocol::NativeFailure wrong_screen_shared(const std::optional<screenshot::ScreenMonitor>& shown,
                                            const screenshot::ScreenMonitor& wanted);

// The session's monitors in the coordinates the recorded display is named in.
using MonitorLayout = std::function<protocol::NativeResult<screenshot::ScreenLayout>()>;

class PortalScreenStream final : public recording::RecordingScreenStream {
 public:
  PortalScreenStream(recording::ScreenContentFilter filter, recording::StreamConfiguration configuration,
                     std::shared_ptr<recording::ScreenStreamDelegate> delegate,
                     std::shared_ptr<const recording::AudioSources> audio, std::shared_ptr<StreamPointer> pointer,
                     MonitorLayout layout);
  // Stops a running stream and waits for its thread.
  ~PortalScreenStream() override;

  protocol::NativeResult<void> add_output(recording::StreamOutputType type, recording::StreamOutput* output) override;
  protocol::NativeResult<void> remove_output(recording::StreamOutputType type, recording::StreamOutput* output) override;
  void start(recording::StreamCompletion completion) override;
  void stop(recording::StreamCompletion completion) override;

  struct Frames;

 private:
  void run(recording::StreamCompletion started);
  void wake();

  const recording::ScreenContentFilter filter_;
  const recording::StreamConfiguration configuration_;
  const std::shared_ptr<recording::ScreenStreamDelegate> delegate_;
  const std::shared_ptr<const recording::AudioSources> audio_;
  const std::shared_ptr<StreamPointer> pointer_;
  const MonitorLayout layout_;

  StreamOutputSlots outputs_;

  // Guards what the reader and the stream's thread share (Frames); `wake_`
  // tells that thread of a frame, a stop or a loss.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::unique_ptr<Frames> frames_;
  // An eventfd a stop makes readable, so that a portal exchange still waiting
  // for the person is given up at once.
  core::UniqueFd abandon_;
  // Last, so that its thread has ended before any other member goes.
  StreamLifecycle lifecycle_{[this] { wake(); }};
};

}  // namespace velmora::native::linux_platform
