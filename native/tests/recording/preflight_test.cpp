/*
 * Checks device ordering, the device listing service and the system audio level in-process, on
 * fake sources and a fake screen. The ordering cases run sort_devices by itself, and the service
 * must then return its entries in the same kind of order. The level cases feed buffers straight to
 * the collector; the last test goes through the sampler, which must settle the display id before
 * the system audio source is opened.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "recording/device_name_order.h"
#include "recording/listed_input_device_service.h"
#include "recording/stream_system_audio_sampler.h"
#include "recording/system_audio_level_collector.h"
#include "support/fake_capture_devices.h"
#include "support/fake_screen.h"

namespace velmora::native::recording {
namespace {

// Orders are compared by id because names may be equal: with two "USB Audio" entries only the ids
// show whether a tie kept its order.
std::vector<std::string> ids(const std::vector<CaptureDeviceEntry>& devices) {
  std::vector<std::string> out;
  for (const auto& d : devices) out.push_back(d.id);
  return out;
}

TEST(DeviceOrder, DefaultFirstThenNamesAsPeopleSortThem) {
  struct Case {
    const char* name;
    std::vector<CaptureDeviceEntry> in;
    std::vector<std::string> want;
  } cases[] = {
      {"numbers by value", {{"a", "Mic 10", false}, {"b", "Mic 2", false}}, {"b", "a"}},
      {"default first whatever its name", {{"a", "Alpha", false}, {"z", "Zulu", true}}, {"z", "a"}},
      {"equal names keep their order", {{"1", "USB Audio", false}, {"2", "USB Audio", false}, {"0", "Alpha", false}},
       {"0", "1", "2"}},
      {"case does not count", {{"u", "usb mic", false}, {"a", "Analog Mic", false}, {"U", "USB Mic", false}},
       {"a", "u", "U"}},
      {"empty", {}, {}},
  };
  // Not const, since sort_devices sorts the case's own list in place.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    sort_devices(c.in);
    EXPECT_EQ(ids(c.in), c.want);
  }
}

TEST(DeviceOrder, ServiceListsEachMediaTypeFromItsOwnSource) {
  auto audio = std::make_shared<testing::FakeAudioSources>();
  audio->microphone->entries = {{"m2", "Mic 2", false}, {"m1", "Built-in", true}};
  // The fake cameras are left without entries: an empty list has to come back as a success, not as
  // an error.
  auto cameras = std::make_shared<testing::FakeCameras>();
  ListedInputDeviceService service(audio, cameras);
  auto microphones = service.devices(CaptureMediaType::audio);
  ASSERT_TRUE(microphones);
  ASSERT_EQ(microphones->size(), 2u);
  // The keys here are not sorted: name comes before isDefault, the reverse of the helper's reply
  // line.
  EXPECT_EQ((*microphones)[0].to_json().dump(), R"({"id":"m1","name":"Built-in","isDefault":true})");
  auto none = service.devices(CaptureMediaType::video);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(SystemAudioLevel, CollectorSumsEverySample) {
  // Counts cover both channels: 480 stereo frames are 960 samples. The rms is taken over all
  // samples together: for 0.5 and -0.25 the mean square is (0.25 + 0.0625) / 2 = 0.15625, so about
  // 0.395, where averaging the two buffers' rms would give 0.375. The peak ignores the sign.
  struct Case {
    const char* name;
    std::vector<AudioBufferPtr> buffers;
    RecordingAudioLevel want;
  } cases[] = {
      {"no buffer", {}, {0, 0, 0}},
      {"silence", {testing::stereo_buffer(480, 0.0f, 0)}, {0, 0, 960}},
      {"full scale both signs",
       {testing::stereo_buffer(480, 1.0f, 0), testing::stereo_buffer(480, -1.0f, 10)},
       {1, 1, 1920}},
      {"half and quarter", {testing::stereo_buffer(100, 0.5f, 0), testing::stereo_buffer(100, -0.25f, 1)},
       {std::sqrt((0.25 + 0.0625) / 2), 0.5, 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The collector adds up across buffers, so each case needs a new one.
    SystemAudioLevelCollector collector;
    for (const auto& b : c.buffers) collector.add(*b);
    const RecordingAudioLevel got = collector.level();
    EXPECT_DOUBLE_EQ(got.rms, c.want.rms);
    EXPECT_DOUBLE_EQ(got.peak, c.want.peak);
    EXPECT_EQ(got.sample_count, c.want.sample_count);
  }
}

TEST(SystemAudioLevel, DisplayIdMustMatchExactly) {
  auto screen = std::make_shared<testing::FakeScreen>();
  screen->fixed_layout.monitors = {{"DP-1", {0, 0, 1920, 1080}, true}, {"HDMI-1", {1920, 0, 1280, 720}, false}};
  auto audio = std::make_shared<testing::FakeAudioSources>();
  StreamSystemAudioSampler sampler(screen, audio);
  // Near misses of a real id: padding on either side, other case, a longer id that starts with it,
  // and a bare number.
  for (const char* id : {" DP-1", "DP-1 ", "dp-1", "DP-10", "1"}) {
    SCOPED_TRACE(id);
    auto sampled = sampler.sample(id);
    ASSERT_FALSE(sampled);
    const auto* e = std::get_if<protocol::NativeServiceError>(&sampled.error());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, protocol::NativeErrorCode::contentUnavailable);
    EXPECT_FALSE(audio->system->is_open()) << "nothing is captured for an unknown display";
  }
  auto sampled = sampler.sample("DP-1");
  ASSERT_TRUE(sampled);
  // The fake source delivers no buffer, and a known display still gives a successful, all-zero
  // level.
  EXPECT_EQ(sampled->dump(), R"({"rms":0.0,"peak":0.0,"sampleCount":0})");
}

}  // namespace
}  // namespace velmora::native::recording
