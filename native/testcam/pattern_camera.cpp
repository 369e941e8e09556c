/*
 * Supplies a synthetic camera that appears in the device list after the real ones. Opening it
 * starts a capture whose own thread draws a numbered frame about 30 times a second and hands it to
 * the callbacks until the capture is destroyed.
 */
#include "testcam/pattern_camera.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "recording/recording_clocks.h"

namespace velmora::native::testcam {
namespace {

using recording::CameraFrame;
using recording::CameraFramePtr;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr auto kInterval = std::chrono::nanoseconds(1'000'000'000 / 30);

// The rectangle is clipped to the frame, so callers may let it run over an edge. Bytes are written
// blue, green, red, then full alpha.
void fill(CameraFrame& f, int x0, int y0, int w, int h, std::array<std::uint8_t, 3> bgr) {
  for (int y = std::max(0, y0); y < std::min(f.height, y0 + h); ++y) {
    std::uint8_t* row = f.bgra.data() + static_cast<std::size_t>(y) * f.stride;
    for (int x = std::max(0, x0); x < std::min(f.width, x0 + w); ++x) {
      row[4 * x] = bgr[0];
      row[4 * x + 1] = bgr[1];
      row[4 * x + 2] = bgr[2];
      row[4 * x + 3] = 0xff;
    }
  }
}

// The counter as 16 binary cells along the bottom edge: readable by a test
// without any font.
void counter(CameraFrame& f, std::int64_t index) {
  // The leftmost cell is the highest bit: index 5 lights cells 13 and 15. Only the low 16 bits
  // show, so 65536 reads as 0.
  constexpr int kCell = 40;
  for (int bit = 0; bit < 16; ++bit) {
    const bool on = (index >> (15 - bit)) & 1;
    fill(f, bit * kCell, kHeight - kCell, kCell, kCell, on ? std::array<std::uint8_t, 3>{255, 255, 255}
                                                          : std::array<std::uint8_t, 3>{0, 0, 0});
  }
}

class PatternCapture final : public recording::OpenCapture {
 public:
  explicit PatternCapture(recording::CaptureCallbacks<CameraFramePtr> callbacks) : callbacks_(std::move(callbacks)) {
    thread_ = std::thread([this] { run(); });
  }
  ~PatternCapture() override {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex so the thread cannot miss the wake-up between testing the flag and
      // going to sleep.
      stopping_ = true;
    }
    wake_.notify_all();
    // Waits for a delivery in progress, so no callback comes after destruction. Destroying the
    // capture from inside deliver would make the thread join itself.
    thread_.join();
  }

 private:
  void run() {
    auto next = std::chrono::steady_clock::now();
    for (std::int64_t index = 0;; ++index) {
      callbacks_.deliver(pattern_frame(index, recording::RecordingHostClock::now_nanoseconds().value_or(0)));
      // Adding to the planned time, not to the current time, keeps drawing and delivery from
      // slowing the average rate.
      next += kInterval;
      std::unique_lock lock(mutex_);
      if (wake_.wait_until(lock, next, [this] { return stopping_; })) return;
    }
  }

  const recording::CaptureCallbacks<CameraFramePtr> callbacks_;
  std::mutex mutex_;  // guards stopping_
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

CameraFramePtr pattern_frame(std::int64_t index, std::uint64_t host_time_ns) {
  static constexpr std::array<std::array<std::uint8_t, 3>, 7> kBars = {{
      {192, 192, 192}, {0, 192, 192}, {192, 192, 0}, {0, 192, 0}, {192, 0, 192}, {0, 0, 192}, {192, 0, 0}}};
  auto frame = std::make_shared<CameraFrame>();
  frame->width = kWidth;
  frame->height = kHeight;
  frame->stride = kWidth * 4;
  frame->bgra.resize(static_cast<std::size_t>(frame->stride) * kHeight);
  frame->host_time_ns = host_time_ns;
  // Rounded up to 183 pixels, so seven bars span 1281 and leave no gap; fill clips the extra
  // column.
  const int bar = (kWidth + 6) / 7;
  for (int i = 0; i < 7; ++i) fill(*frame, i * bar, 0, bar, kHeight, kBars[i]);
  const int travel = kWidth - 160;
  // The square moves 8 pixels a frame and bounces. With travel 1120, index 140 reaches the right
  // end, index 150 gives 1200 and is mirrored to 1040, and index 280 is back at 0.
  const int x = static_cast<int>((index * 8) % (2 * travel));
  fill(*frame, x < travel ? x : 2 * travel - x, 280, 160, 160, {255, 255, 255});
  counter(*frame, index);
  return frame;
}

std::vector<recording::CaptureDeviceEntry> PatternCameras::list() const {
  auto entries = real_ ? real_->list() : std::vector<recording::CaptureDeviceEntry>{};
  // entries.empty() is evaluated before the push, so it is true only when no real camera was
  // listed.
  entries.push_back({kPatternCameraId, "Test Pattern Camera", entries.empty()});
  return entries;
}

recording::OpenResult PatternCameras::open(const std::optional<std::string>& id,
                                           recording::CaptureCallbacks<CameraFramePtr> callbacks) const {
  // Without an id the pattern is chosen only if there is no real camera, so it does not displace
  // one as the default.
  const bool pattern = id ? *id == kPatternCameraId : (!real_ || real_->list().empty());
  if (!pattern) return real_->open(id, std::move(callbacks));
  return std::make_unique<PatternCapture>(std::move(callbacks));
}

}  // namespace velmora::native::testcam
