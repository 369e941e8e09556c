#include "linux/portal_screen_stream.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/try.h"
#include "linux/portal_screencast.h"
#include "linux/screen_frame_pool.h"
#include "linux/screen_grant_file.h"
#include "linux/screencast_monitor.h"
#include "linux/stream_pacing.h"
#include "recording/recording_errors.h"

namespace velmora::native::linux_platform {

using recording::ScreenFrame;
using recording::ScreenStreamStopReason;
using recording::StreamCompletion;
using recording::StreamOutput;
using recording::StreamOutputType;
using Clock = std::chrono::steady_clock;

namespace {

// What the person is told when the desktop never let the screen be read.
protocol::NativeFailure portal_failure(const PortalFailure& failure) {
  using protocol::NativeErrorCode;
  switch (failure.error) {
    case PortalError::refused:
      return protocol::NativeServiceError{NativeErrorCode::permissionDenied,
                                          "The desktop did not allow the screen to be recorded. Start the recording "
                                          "again and choose a screen to share.",
                                          true};
    case PortalError::unavailable:
      return protocol::NativeServiceError{NativeErrorCode::recordingUnsupported,
                                          "This desktop offers no screen sharing (the ScreenCast portal), so Velmora "
                                          "cannot record here. Install the xdg-desktop-portal package of your desktop.",
                                          false};
    case PortalError::failed:
    case PortalError::timed_out:
    case PortalError::abandoned: break;
  }
  return protocol::NativeServiceError{NativeErrorCode::captureFailed,
                                      "The desktop's screen sharing did not start. Try the recording again.", true};
}

// The pointer as the reader's thread last saw it in the metadata cursor mode,
// and the last picture without it, so that a pointer moved over a still
// screen is drawn anew. Only that thread uses it.
struct DrawnPointer {
  StreamCursor at;
  std::optional<StreamCursorPicture> picture;
  std::optional<ScreenFrame> clean;
  // The recorded area in the latest picture's pixels, where the positions are.
  screenshot::PixelRect cut;

  void draw_on(ScreenFrame& frame, const screenshot::PixelRect& area) const {
    if (at.on_stream && picture) draw_stream_cursor(*picture, at.x, at.y, area, frame);
  }
};

// In the words of the desktop's share dialog: its size and place, and its
// name where Xwayland has the compositor's (an older one says XWAYLAND0).
std::string described(const screenshot::ScreenMonitor& monitor) {
  const auto& b = monitor.bounds;
  std::string text = "the " + std::to_string(b.width) + "x" + std::to_string(b.height) + " screen at " +
                     std::to_string(b.x) + "," + std::to_string(b.y);
  if (!monitor.id.starts_with("XWAYLAND")) text += " (" + monitor.id + ")";
  return text;
}

const char* verdict_name(SharedMonitorVerdict verdict) {
  switch (verdict) {
    case SharedMonitorVerdict::requested: return "requested";
    case SharedMonitorVerdict::other: return "other";
    case SharedMonitorVerdict::unknown: break;
  }
  return "unknown";
}

// The cast of the monitor named `wanted`. A restored grant is for whichever
// monitor the person chose then: one of another monitor is asked again, once,
// so the person chooses this one.
protocol::NativeResult<std::unique_ptr<ScreenCast>> open_cast(ScreenCastRequest request,
                                                              std::span<const screenshot::ScreenMonitor> monitors,
                                                              const std::string& wanted) {
  request.restore_token = read_screen_grant();
  for (;;) {
    auto cast = ScreenCast::open(request);
    if (!cast) {
      core::log::line("screencast-failed", {{"error", std::to_string(static_cast<int>(cast.error().error))},
                                            {"detail", cast.error().detail}});
      return std::unexpected(portal_failure(cast.error()));
    }
    // A token is good for one restore: the next recording needs this new one.
    if (!(*cast)->restore_token().empty()) keep_screen_grant((*cast)->restore_token());
    const SharedMonitor shared = shared_monitor((*cast)->geometry(), monitors, wanted);
    core::log::line("screencast-monitor", {{"wanted", wanted},
                                           {"verdict", verdict_name(shared.verdict)},
                                           {"shown", shared.shown ? shared.shown->id : "-"}});
    if (shared.verdict != SharedMonitorVerdict::other) return std::move(*cast);
    if (!request.restore_token.empty()) {
      request.restore_token.clear();
      continue;
    }
    const auto named = std::find_if(monitors.begin(), monitors.end(),
                                    [&](const screenshot::ScreenMonitor& m) { return m.id == wanted; });
    return std::unexpected(wrong_screen_shared(shared.shown, *named));
  }
}

}  // namespace

protocol::NativeFailure wrong_screen_shared(const std::optional<screenshot::ScreenMonitor>& shown,
                                            const screenshot::ScreenMonitor& wanted) {
  const std::string shared = shown ? described(*shown) : "another screen";
  return protocol::NativeServiceError{protocol::NativeErrorCode::wrongScreenShared,
                                      "The desktop shared " + shared + ", but the recorded area is on " +
                                          described(wanted) + ". Start the recording again and choose that screen " +
                                          "when the desktop asks which screen to share.",
                                      true};
}

screenshot::PixelRect stream_area(const recording::StreamConfiguration& configuration) {
  const double scale = configuration.scale_factor > 0 ? configuration.scale_factor : 1;
  const auto& rect = configuration.source_rect;
  return {static_cast<std::int64_t>(std::lround(rect.x * scale)), static_cast<std::int64_t>(std::lround(rect.y * scale)),
          std::max<std::int64_t>(1, std::lround(rect.width * scale)),
          std::max<std::int64_t>(1, std::lround(rect.height * scale))};
}

void cut_stream_pixels(const PipeWirePixels& pixels, const screenshot::PixelRect& area, ScreenFrame& frame) {
  frame.width = static_cast<std::int32_t>(area.width);
  frame.height = static_cast<std::int32_t>(area.height);
  frame.stride = frame.width * 4;
  frame.bgrx.assign(static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height), 0);
  const std::int64_t left = std::max<std::int64_t>(area.x, 0);
  const std::int64_t right = std::min<std::int64_t>(area.x + area.width, pixels.width);
  const std::int64_t top = std::max<std::int64_t>(area.y, 0);
  const std::int64_t bottom = std::min<std::int64_t>(area.y + area.height, pixels.height);
  if (right <= left || bottom <= top) return;
  for (std::int64_t y = top; y < bottom; ++y) {
    const std::uint8_t* in = pixels.data + y * pixels.stride + left * 4;
    std::uint8_t* out = frame.bgrx.data() + (y - area.y) * frame.stride + (left - area.x) * 4;
    const auto count = static_cast<std::size_t>(right - left);
    if (!pixels.rgb_order) {
      std::memcpy(out, in, count * 4);
      continue;
    }
    for (std::size_t i = 0; i < count; ++i) {
      out[i * 4] = in[i * 4 + 2];
      out[i * 4 + 1] = in[i * 4 + 1];
      out[i * 4 + 2] = in[i * 4];
      out[i * 4 + 3] = 0xff;
    }
  }
}

// What the reader's thread leaves for the stream's: the latest picture not
// yet sent, and whether the stream or the audio ended.
struct PortalScreenStream::Frames {
  std::shared_ptr<ScreenFramePool> pool;
  std::shared_ptr<ScreenFrame> pending;
  bool stream_lost = false;
  bool audio_lost = false;
  bool output_added = false;
};

PortalScreenStream::PortalScreenStream(recording::ScreenContentFilter filter,
                                       recording::StreamConfiguration configuration,
                                       std::shared_ptr<recording::ScreenStreamDelegate> delegate,
                                       std::shared_ptr<const recording::AudioSources> audio,
                                       std::shared_ptr<StreamPointer> pointer, MonitorLayout layout)
    : filter_(std::move(filter)),
      configuration_(std::move(configuration)),
      delegate_(std::move(delegate)),
      audio_(std::move(audio)),
      pointer_(std::move(pointer)),
      layout_(std::move(layout)),
      frames_(std::make_unique<Frames>()),
      abandon_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  frames_->pool = std::make_shared<ScreenFramePool>(configuration_.queue_depth);
}

PortalScreenStream::~PortalScreenStream() { lifecycle_.end(); }

void PortalScreenStream::wake() {
  // Only a stop or the end wakes the thread this way: any portal exchange
  // still pending is abandoned, and stays so.
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(abandon_.get(), &one, sizeof one);
  // Taken, so that a wake between the thread's check and its wait is not lost.
  { std::lock_guard lock(mutex_); }
  wake_.notify_all();
}

protocol::NativeResult<void> PortalScreenStream::add_output(StreamOutputType type, StreamOutput* output) {
  VELMORA_TRY_VOID(outputs_.add(type, output));
  if (type == StreamOutputType::screen) {
    // A writer resumed over a still screen gets the last picture at once.
    std::lock_guard lock(mutex_);
    frames_->output_added = true;
  }
  wake_.notify_all();
  return {};
}

protocol::NativeResult<void> PortalScreenStream::remove_output(StreamOutputType type, StreamOutput* output) {
  return outputs_.remove(type, output);
}

void PortalScreenStream::start(StreamCompletion completion) {
  lifecycle_.start(std::move(completion), [this](StreamCompletion started) { run(std::move(started)); });
}

void PortalScreenStream::stop(StreamCompletion completion) { lifecycle_.stop(std::move(completion)); }

void PortalScreenStream::run(StreamCompletion started) {
  // Only a display's stream exists here: a Wayland client cannot name
  // another client's window, so window recordings are never offered.
  if (!std::holds_alternative<recording::DisplayContentFilter>(filter_)) {
    lifecycle_.finish(std::nullopt, delegate_.get());
    return started(std::unexpected(screen_stream_failed()));
  }
  const std::string& wanted = std::get<recording::DisplayContentFilter>(filter_).display_id;
  std::vector<screenshot::ScreenMonitor> monitors;
  if (layout_) {
    auto layout = layout_();
    if (layout) monitors = std::move(layout->monitors);
    else core::log::line("screencast-monitors-unknown", {});
  }
  auto cast = open_cast({.show_pointer = configuration_.shows_cursor,
                         .pointer_positions = configuration_.pointer_positions && pointer_ != nullptr,
                         .abandon_fd = abandon_.get()},
                        monitors, wanted);
  if (!cast) {
    lifecycle_.finish(std::nullopt, delegate_.get());
    return started(std::unexpected(cast.error()));
  }

  // The area in the monitor's own pixels (the recording's scale factor counts
  // a scaled output's), and that monitor, by whose own size each picture's
  // size gives the area in the picture's pixels.
  const screenshot::PixelRect area = stream_area(configuration_);
  std::optional<screenshot::ScreenMonitor> shown;
  for (const auto& monitor : monitors)
    if (monitor.id == wanted) shown = monitor;
  const bool metadata = (*cast)->pointer_metadata();
  const bool draws_pointer = metadata && configuration_.shows_cursor;
  auto drawn = std::make_shared<DrawnPointer>();
  drawn->cut = area;
  const auto publish = [this](std::shared_ptr<ScreenFrame> frame) {
    {
      std::lock_guard lock(mutex_);
      frames_->pending = std::move(frame);
    }
    wake_.notify_all();
  };
  std::function<void(const StreamCursor&)> on_cursor;
  if (metadata)
    on_cursor = [this, area, drawn, draws_pointer, publish](const StreamCursor& cursor) {
      // A picture of another size than the monitor's own pixels (a portal
      // streaming at the logical size) has another number of pixels a point.
      const double across = static_cast<double>(drawn->cut.width) / static_cast<double>(area.width);
      pointer_->set(cursor_in_area(cursor, drawn->cut, configuration_.scale_factor * across));
      if (!draws_pointer) return;
      const bool changed = cursor.picture || cursor.on_stream != drawn->at.on_stream || cursor.x != drawn->at.x ||
                           cursor.y != drawn->at.y;
      drawn->at = {cursor.on_stream, cursor.x, cursor.y, std::nullopt};
      if (cursor.picture) drawn->picture = cursor.picture;
      // A pointer moved over a still screen: the last picture again, with the pointer where it is now.
      if (!changed || !drawn->clean) return;
      auto frame = frames_->pool->acquire();
      if (!frame) return;
      *frame = *drawn->clean;
      drawn->draw_on(*frame, drawn->cut);
      publish(std::move(frame));
    };
  std::string failure;
  auto reader = PipeWireScreenReader::open(
      (*cast)->take_remote(), (*cast)->node(),
      {
          .frame =
              [this, area, shown, drawn, draws_pointer, publish](const PipeWirePixels& pixels) {
                auto frame = frames_->pool->acquire();
                // Every frame is still held downstream: this picture is
                // skipped, the next one is taken.
                if (!frame) return;
                drawn->cut = area_in_stream(area, shown, pixels.width, pixels.height);
                cut_stream_pixels(pixels, drawn->cut, *frame);
                if (draws_pointer) {
                  drawn->clean = *frame;
                  drawn->draw_on(*frame, drawn->cut);
                }
                publish(std::move(frame));
              },
          .lost =
              [this] {
                {
                  std::lock_guard lock(mutex_);
                  frames_->stream_lost = true;
                }
                wake_.notify_all();
              },
          .cursor = std::move(on_cursor),
      },
      failure);
  if (!reader) {
    core::log::line("screencast-failed", {{"call", "pipewire"}, {"detail", failure}});
    cast->reset();
    lifecycle_.finish(std::nullopt, delegate_.get());
    return started(std::unexpected(portal_failure({PortalError::failed, failure})));
  }

  std::unique_ptr<recording::OpenCapture> audio;
  if (configuration_.captures_audio) {
    auto capture = audio_->open_system_audio({
        .deliver = [this](recording::AudioBufferPtr buffer) { outputs_.deliver_audio(std::move(buffer)); },
        .lost =
            [this] {
              {
                std::lock_guard lock(mutex_);
                frames_->audio_lost = true;
              }
              wake_.notify_all();
            },
    });
    if (!capture) {
      core::log::line("screen-stream-open-failed", {{"call", "system-audio"}});
      reader.reset();
      cast->reset();
      lifecycle_.finish(std::nullopt, delegate_.get());
      return started(std::unexpected(protocol::NativeFailure{recording::system_audio_unavailable()}));
    }
    audio = std::move(*capture);
  }
  lifecycle_.mark_running();
  started({});

  const auto interval = std::chrono::nanoseconds(frame_interval_ns(configuration_.minimum_frame_interval));
  std::shared_ptr<const ScreenFrame> last;
  std::optional<ScreenStreamStopReason> reason;
  auto next = Clock::now();
  std::unique_lock lock(mutex_);
  while (!lifecycle_.stopping()) {
    if (frames_->stream_lost) {
      reason = ScreenStreamStopReason::capture_failed;
      break;
    }
    if (frames_->audio_lost) {
      reason = ScreenStreamStopReason::system_audio_lost;
      break;
    }
    const bool resend = frames_->output_added && last;
    if (!frames_->pending && !resend) {
      wake_.wait(lock);
      continue;
    }
    // At most one picture per interval: a later one replaces a pending one.
    if (Clock::now() < next) {
      wake_.wait_until(lock, next);
      continue;
    }
    std::shared_ptr<const ScreenFrame> frame = frames_->pending ? std::move(frames_->pending) : last;
    frames_->pending.reset();
    frames_->output_added = false;
    lock.unlock();
    last = frame;
    outputs_.deliver_screen({frame, recording::MediaTime::from_nanoseconds(monotonic_ns())});
    const auto now = Clock::now();
    next += interval;
    if (next <= now) next = now + interval;
    lock.lock();
  }
  lock.unlock();
  // No frame callback runs once the reader is gone; the portal's session ends with the cast.
  audio.reset();
  reader.reset();
  cast->reset();
  last.reset();
  if (pointer_) pointer_->set(std::nullopt);
  {
    std::lock_guard guard(mutex_);
    frames_->pending.reset();
  }
  if (reason) core::log::line("screen-stream-stopped", {{"reason", "portal"}});
  lifecycle_.finish(reason, delegate_.get());
}

}  // namespace velmora::native::linux_platform
