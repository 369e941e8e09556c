/*
 * Drives the camera and microphone sources through opening, first data, delivery, loss and stop.
 * Most tests use fake devices, shared with the source through a shared_ptr, so the test can refuse
 * the opening, deliver data or lose the device while the source holds it. The others use a
 * generated camera pattern or a PulseAudio server, and the latter skip when no server runs. Errors
 * returned by start and the waits are compared as service errors, while a loss after start arrives
 * through a failure handler whose calls are counted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "linux/pulse_audio_sources.h"
#include "recording/camera_overlay_source.h"
#include "recording/microphone_capture_source.h"
#include "recording/recording_errors.h"
#include "support/fake_capture_devices.h"
#include "support/pulse_server.h"
#include "testcam/pattern_camera.h"

namespace velmora::native::recording {
namespace {

using testing::FakeAudioSources;
using testing::FakeCameras;

// Any other kind of failure turns into a recognisable internalError, so a test reports a plain
// mismatch instead of reading through a null pointer.
protocol::NativeServiceError service_error(const protocol::NativeFailure& failure) {
  const auto* e = std::get_if<protocol::NativeServiceError>(&failure);
  return e != nullptr ? *e : protocol::NativeServiceError{protocol::NativeErrorCode::internalError, "not a service error", false};
}

// Counts failure-handler calls and lets a test wait for the first.
struct FailureCount {
  // Guards calls, because a source may report from another thread than the one that reads the
  // count.
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  // The returned function keeps a pointer to this object, so the object must outlive the source.
  // The tests declare it before the source, which destroys it afterwards.
  std::function<void()> handler() {
    return [this] {
      std::lock_guard lock(mutex);
      ++calls;
      changed.notify_all();
    };
  }
  bool wait_for_one() {
    std::unique_lock lock(mutex);
    // The predicate also catches a failure reported before the wait began. With none in ten
    // seconds the result is false.
    return changed.wait_for(lock, std::chrono::seconds(10), [this] { return calls > 0; });
  }
  int count() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

TEST(CaptureSources, OpenFailuresBecomeTheDeviceErrors) {
  struct Case {
    DeviceOpenFailure failure;
    // A missing device and an unavailable one give the same error; only a denied one is told
    // apart.
    protocol::NativeServiceError camera, microphone;
  } cases[] = {
      {DeviceOpenFailure::missing, camera_unavailable(), microphone_unavailable()},
      {DeviceOpenFailure::denied, camera_denied(), microphone_denied()},
      {DeviceOpenFailure::unavailable, camera_unavailable(), microphone_unavailable()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failure));
    auto cameras = std::make_shared<FakeCameras>();
    // The refusal has to be set before start(), which is the call that opens the device and
    // returns the error.
    cameras->device->refuse = c.failure;
    CameraOverlaySource camera(cameras, "/dev/video7", nullptr);
    auto started = camera.start();
    ASSERT_FALSE(started);
    EXPECT_EQ(service_error(started.error()), c.camera);

    auto audio = std::make_shared<FakeAudioSources>();
    audio->microphone->refuse = c.failure;
    MicrophoneCaptureSource microphone(audio, std::nullopt, nullptr);
    auto mic_started = microphone.start();
    ASSERT_FALSE(mic_started);
    EXPECT_EQ(service_error(mic_started.error()), c.microphone);
  }
}

TEST(CaptureSources, PatternCameraDeliversItsFirstFrame) {
  CameraOverlaySource camera(std::make_shared<testcam::PatternCameras>(nullptr), std::nullopt, nullptr);
  ASSERT_TRUE(camera.start());
  ASSERT_TRUE(camera.wait_for_first_frame());
  EXPECT_EQ(camera.current_frame_size(), (models::Size{1280, 720}));
  camera.stop();
  // Stopping also drops the stored frame, so no old picture can be drawn afterwards.
  EXPECT_FALSE(camera.latest_frame().frame);
}

TEST(CaptureSources, CameraThatNeverDeliversFailsItsWait) {
  auto cameras = std::make_shared<FakeCameras>();
  CameraOverlaySource camera(cameras, std::nullopt, nullptr);
  // A successful start only means that the device opened. Nothing is delivered here, so the
  // missing picture shows up in the wait below.
  ASSERT_TRUE(camera.start());
  EXPECT_EQ(cameras->device->opened_id(), std::nullopt) << "no id opens the default camera";
  auto waited = camera.wait_for_first_frame();
  ASSERT_FALSE(waited);
  EXPECT_EQ(service_error(waited.error()).message,
            "The selected camera is unavailable. Finalized screen recording segments were preserved.");
}

TEST(CaptureSources, FrameSizeRoundsDownToEven) {
  // Each side drops to the even number below it: 1281 x 721 becomes 1280 x 720 and 3 x 2 becomes 2
  // x 2. A side of 1 would become 0, so the whole size is absent even when the other side is
  // large.
  struct Case {
    std::int32_t w, h;
    std::optional<models::Size> want;
  } cases[] = {
      {1281, 721, models::Size{1280, 720}}, {1280, 720, models::Size{1280, 720}}, {3, 2, models::Size{2, 2}},
      {1, 1, std::nullopt},                 {2, 1, std::nullopt},                 {1, 480, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto cameras = std::make_shared<FakeCameras>();
    CameraOverlaySource camera(cameras, std::nullopt, nullptr);
    ASSERT_TRUE(camera.start());
    cameras->device->deliver(testing::solid_frame(c.w, c.h));
    // The wait succeeds even for a 1 x 1 frame: having a frame and having a usable size are
    // separate questions.
    ASSERT_TRUE(camera.wait_for_first_frame());
    EXPECT_EQ(camera.current_frame_size(), c.want);
  }
}

TEST(CaptureSources, CameraLossEndsTheSourceOnce) {
  auto cameras = std::make_shared<FakeCameras>();
  FailureCount failures;
  CameraOverlaySource camera(cameras, "id", failures.handler());
  ASSERT_TRUE(camera.start());
  cameras->device->deliver(testing::solid_frame(640, 360));
  ASSERT_TRUE(camera.wait_for_first_frame());
  cameras->device->lose();
  // A second loss must not reach the handler again, as the first one already ended the source.
  cameras->device->lose();
  EXPECT_EQ(failures.count(), 1);
  EXPECT_FALSE(camera.latest_frame().frame) << "the frame is dropped with the device";
  // Hands a frame straight to the source, as a delivery arriving after the loss would.
  camera.receive_frame(testing::solid_frame(640, 360));
  EXPECT_FALSE(camera.latest_frame().frame) << "a stopped source keeps no frame";
  // The earlier successful wait does not count any more: once the source has ended, waiting fails.
  EXPECT_FALSE(camera.wait_for_first_frame());
  camera.stop();
  EXPECT_EQ(failures.count(), 1) << "stop() after a failure does not report again";
  EXPECT_FALSE(cameras->device->is_open()) << "stop() returns after the teardown";
}

TEST(CaptureSources, OrderlyStopNeverReports) {
  auto audio = std::make_shared<FakeAudioSources>();
  FailureCount failures;
  {
    MicrophoneCaptureSource microphone(audio, "mic", failures.handler());
    ASSERT_TRUE(microphone.start());
    EXPECT_EQ(audio->microphone->opened_id(), "mic");
    microphone.stop();
    EXPECT_FALSE(audio->microphone->is_open());
    EXPECT_FALSE(microphone.set_sample_handler([](const AudioBufferPtr&) {})) << "no handler on a stopped source";
    EXPECT_FALSE(microphone.wait_for_first_sample());
  }
  // The source has been destroyed by the end of the block above, so this count covers its
  // destructor as well as stop().
  EXPECT_EQ(failures.count(), 0);
}

TEST(CaptureSources, ClearingTheHandlerWaitsForTheCallInFlight) {
  auto audio = std::make_shared<FakeAudioSources>();
  MicrophoneCaptureSource microphone(audio, std::nullopt, nullptr);
  ASSERT_TRUE(microphone.start());
  std::promise<void> entered;
  std::atomic<bool> finished = false;
  std::atomic<int> calls = 0;
  // The handler writes to locals by reference, so it depends on no call running on after
  // clear_sample_handler() returns. The pause keeps the call in flight long enough for an early
  // return to find finished still false.
  ASSERT_TRUE(microphone.set_sample_handler([&](const AudioBufferPtr&) {
    // Only the first call sets the promise; setting it twice would throw.
    if (calls++ == 0) entered.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    finished = true;
  }));
  audio->microphone->deliver(testing::stereo_buffer(960, 0.25f, 1000));
  // Clearing before the handler has been entered would leave nothing in flight, and the test would
  // prove nothing.
  entered.get_future().wait();
  microphone.clear_sample_handler();
  EXPECT_TRUE(finished) << "clear_sample_handler() returned while the handler still ran";
  audio->microphone->deliver(testing::stereo_buffer(960, 0.25f, 2000));
  microphone.stop();
  EXPECT_EQ(calls, 1) << "a cleared handler is not called again";
}

TEST(CaptureSources, UnloadedPulseSourceEndsTheMicrophoneOnce) {
  testing::PulseServer pulse;
  if (!pulse.running()) GTEST_SKIP() << "pulseaudio is not installed";
  ASSERT_TRUE(pulse.pactl({"load-module", "module-sine-source", "source_name=t1"}));
  auto module = pulse.pactl({"list", "short", "modules"});
  ASSERT_TRUE(module);
  std::string sine_index;
  // Each line of the listing holds tab-separated fields with the module's index first, and
  // unloading needs that index. On a last line without a newline, end is npos: substr then stops
  // at the end of the text, and the loop finishes.
  for (std::size_t at = 0; at < module->size();) {
    const auto end = module->find('\n', at);
    const std::string line = module->substr(at, end - at);
    if (line.find("module-sine-source") != std::string::npos) sine_index = line.substr(0, line.find('\t'));
    at = end == std::string::npos ? module->size() : end + 1;
  }
  ASSERT_FALSE(sine_index.empty());

  FailureCount failures;
  MicrophoneCaptureSource microphone(std::make_shared<linux_platform::PulseAudioSources>(), "t1", failures.handler());
  // The handler appends from the delivering thread while the test reads, so both sides take this
  // lock.
  std::mutex mutex;
  std::vector<AudioBufferPtr> buffers;
  ASSERT_TRUE(microphone.start());
  ASSERT_TRUE(microphone.set_sample_handler([&](const AudioBufferPtr& b) {
    std::lock_guard lock(mutex);
    buffers.push_back(b);
  }));
  ASSERT_TRUE(microphone.wait_for_first_sample());
  // The first sample may have come before the handler was set; unload only once
  // the handler has had one, so the buffers below are never empty by a race.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    // The lock lives only as long as the if statement. It is released before the sleep below,
    // otherwise the handler could not add the buffer being waited for.
    if (std::lock_guard lock(mutex); !buffers.empty()) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no buffer reached the handler";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Unloading the module removes the source during capture, which stands in for a microphone being
  // unplugged.
  ASSERT_TRUE(pulse.pactl({"unload-module", sine_index}));
  ASSERT_TRUE(failures.wait_for_one());
  // The count is read after stop(), so a second report made while stopping would show up as well.
  microphone.stop();
  EXPECT_EQ(failures.count(), 1);

  std::lock_guard lock(mutex);
  ASSERT_FALSE(buffers.empty());
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    EXPECT_EQ(buffers[i]->channels, 2);
    EXPECT_EQ(buffers[i]->sample_rate, 48000);
    if (i > 0) {
      EXPECT_GT(buffers[i]->pts_ns, buffers[i - 1]->pts_ns) << "stamps increase strictly";
    }
  }
}

// With a real server, an unknown name already fails in start(), with the same error that a missing
// fake device gives.
TEST(CaptureSources, NamedMicrophoneThatDoesNotExist) {
  testing::PulseServer pulse;
  if (!pulse.running()) GTEST_SKIP() << "pulseaudio is not installed";
  MicrophoneCaptureSource microphone(std::make_shared<linux_platform::PulseAudioSources>(), "no-such-source", nullptr);
  auto started = microphone.start();
  ASSERT_FALSE(started);
  EXPECT_EQ(service_error(started.error()), microphone_unavailable());
}

}  // namespace
}  // namespace velmora::native::recording
