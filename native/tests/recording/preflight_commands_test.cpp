// The preflight and permission commands of the built helper, against a private
// PulseAudio server and Xvfb.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cstdlib>

#include "core/base64.h"
#include "core/json.h"
#include "support/helper_process.h"
#include "support/pulse_server.h"
#include "support/xvfb.h"

namespace velmora::native {
namespace {

using testing::run_helper;
using Env = std::vector<std::pair<std::string, std::string>>;

// Builds the whole reply line of a recoverable failure, with sorted keys and the closing newline,
// so that tests can compare the output byte for byte. The code and message go in without JSON
// escaping, so neither may hold a quote or a backslash.
std::string failure(const std::string& code, const std::string& message) {
  return R"({"error":{"code":")" + code + R"(","message":")" + message +
         R"(","recoverable":true},"ok":false,"schemaVersion":1})" + "\n";
}

// Gives null both for output that is not strict JSON and for a reply without data, such as a
// failure. Callers that check is_object() first can then print the raw output.
core::json::Json data_of(const testing::HelperRun& run) {
  auto parsed = core::json::parse_strict(run.out);
  if (!parsed || !parsed->contains("data")) return nullptr;
  return (*parsed)["data"];
}

// Encodes the text as it stands, without checking it, so a case can send a request that is valid
// base64 but wrong once decoded, such as a numeric displayId.
std::string request(const std::string& json) {
  return core::base64::encode(std::vector<std::uint8_t>(json.begin(), json.end()));
}

TEST(PreflightCommands, InputDevicesFromTheSoundServer) {
  testing::PulseServer pulse;
  if (!pulse.running()) GTEST_SKIP() << "pulseaudio is not installed";
  // Mic 10 is loaded before Mic 2, so neither the load order nor a plain text sort would give the
  // expected list. The inner quotes keep the description, space included, as one module argument.
  ASSERT_TRUE(pulse.pactl({"load-module", "module-null-source", "source_name=m10", "description=\"Mic 10\""}));
  ASSERT_TRUE(pulse.pactl({"load-module", "module-null-source", "source_name=m2", "description=\"Mic 2\""}));
  ASSERT_TRUE(pulse.pactl({"load-module", "module-sine-source", "source_name=t1"}));
  // The default is the source whose name sorts last, so its place at the head of the list can only
  // come from being the default.
  ASSERT_TRUE(pulse.pactl({"set-default-source", "t1"}));

  const Env env = {{"PULSE_SERVER", pulse.address()}};
  auto run = run_helper({"recording-input-devices"}, {.env = env});
  ASSERT_EQ(run.status, 0) << run.out;
  const core::json::Json data = data_of(run);
  ASSERT_TRUE(data.is_object()) << run.out;
  std::vector<std::string> listed;
  for (const auto& m : data["microphones"]) listed.push_back(m["id"].get<std::string>() + "|" + m["name"].get<std::string>() +
                                                              "|" + (m["isDefault"].get<bool>() ? "default" : "-"));
  // Comparing the complete list also catches any extra entry, which a search for the three names
  // would miss.
  EXPECT_EQ(listed, (std::vector<std::string>{"t1|Sine source at 440 Hz|default", "m2|Mic 2|-", "m10|Mic 10|-"}))
      << "no monitor is listed";
  EXPECT_EQ(data["cameras"], core::json::Json::array()) << "this machine has no camera";
  // Keys sorted as on every reply.
  EXPECT_NE(run.out.find(R"({"id":"t1","isDefault":true,"name":"Sine source at 440 Hz"})"), std::string::npos);

  auto extra = run_helper({"recording-input-devices", "x"}, {.env = env});
  EXPECT_EQ(extra.out, failure("invalidArguments", "Invalid native helper arguments."));
  // Status 2 goes with a malformed call, be it the arguments or the request; a well-formed call
  // that cannot be served ends with 1, as in the tests below.
  EXPECT_EQ(extra.status, 2);
}

TEST(PreflightCommands, TestBuildListsThePatternCamera) {
  // The sound server address names a socket that does not exist. The listing must still succeed,
  // with no microphones and status 0, so an unreachable server does not hide the cameras.
  auto run = testing::run_helper_binary(VELMORA_NATIVE_TESTCAM_BINARY, {"recording-input-devices"},
                                        {.env = {{"PULSE_SERVER", "unix:/nonexistent"}}});
  EXPECT_EQ(run.out,
            R"({"data":{"cameras":[{"id":"test:pattern","isDefault":true,"name":"Test Pattern Camera"}],"microphones":[]},"ok":true,"schemaVersion":1})"
            "\n");
  EXPECT_EQ(run.status, 0);
}

TEST(PreflightCommands, SystemAudioSampleRequests) {
  testing::Xvfb xvfb;
  testing::PulseServer pulse;
  if (!xvfb.running() || !pulse.running()) GTEST_SKIP() << "Xvfb or pulseaudio is not installed";
  const Env env = {{"DISPLAY", xvfb.display()}, {"PULSE_SERVER", pulse.address()}};
  auto list = run_helper({"list"}, {.env = env});
  auto listed = data_of(list);
  ASSERT_TRUE(listed.is_object()) << list.out;
  // The id is taken from the helper's own list, so the test does not depend on how Xvfb names its
  // output.
  const std::string display = listed["displays"][0]["id"].get<std::string>();

  const std::string unavailable = failure("contentUnavailable", "Shareable screen content is temporarily unavailable.");
  // The cases fail at successive stages. An empty argument is refused as base64, an empty or
  // numeric id as a request, both with status 2. An id that matches no display is well formed and
  // gives status 1; the real id with a space in front counts as such, so ids are not trimmed.
  struct Case {
    std::string argument;
    std::string out;
    int status;
  } cases[] = {
      {"", failure("invalidArguments", "The capture request is not valid base64 data."), 2},
      {request(R"({"displayId":""})"), failure("invalidRequest", "The recording request could not be decoded."), 2},
      {request(R"({"displayId":1})"), failure("invalidRequest", "The recording request could not be decoded."), 2},
      {request(R"({"displayId":"no-such-output"})"), unavailable, 1},
      {request(R"({"displayId":" )" + display + R"("})"), unavailable, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    auto run = run_helper({"sample-recording-system-audio", "--request-json", c.argument}, {.env = env});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
  }

  const std::string real = request(R"({"displayId":")" + display + R"("})");
  auto silent = run_helper({"sample-recording-system-audio", "--request-json", real}, {.env = env});
  ASSERT_EQ(silent.status, 0) << silent.out;
  // No tolerance is needed: digital silence is exact zeros, and the level of no samples is zero
  // too.
  EXPECT_EQ(data_of(silent)["rms"].get<double>(), 0.0);
  EXPECT_EQ(data_of(silent)["peak"].get<double>(), 0.0);

  ASSERT_TRUE(pulse.play_tone(0.5, 5.0));
  // The player needs a moment before the sink plays; sample until it does. A
  // loaded machine may start the monitor late or leave gaps in the tone, so
  // only the peak is exact here (the level maths has its own tests): the rms
  // is that of a tone with silence in it, never more than the steady 0.354.
  core::json::Json tone;
  // Each attempt is a new helper process with a fresh sample. Running out of attempts does not
  // fail here; the last sample is kept and the peak check after the loop reports it.
  for (int attempt = 0; attempt < 40; ++attempt) {
    auto run = run_helper({"sample-recording-system-audio", "--request-json", real}, {.env = env});
    ASSERT_EQ(run.status, 0) << run.out;
    tone = data_of(run);
    // 0.4 only tells the tone from silence; the strict range, 0.48 to 0.52, is checked after the
    // loop.
    if (tone["peak"].get<double>() > 0.4) break;
  }
  EXPECT_NEAR(tone["peak"].get<double>(), 0.5, 0.02) << tone.dump();
  EXPECT_GT(tone["rms"].get<double>(), 0.0) << tone.dump();
  // A sine of peak 0.5 has an rms of 0.5 / sqrt(2), about 0.354, so 0.36 leaves a little under 2%
  // for rounding.
  EXPECT_LT(tone["rms"].get<double>(), 0.36) << tone.dump();
  EXPECT_GT(tone["sampleCount"].get<std::int64_t>(), 0);
}

TEST(PreflightCommands, PermissionRequests) {
  testing::PulseServer pulse;
  if (!pulse.running()) GTEST_SKIP() << "pulseaudio is not installed";
  ASSERT_TRUE(pulse.pactl({"load-module", "module-sine-source", "source_name=t1"}));
  const Env env = {{"PULSE_SERVER", pulse.address()}};
  auto microphone = run_helper({"request-microphone-permission"}, {.env = env});
  EXPECT_EQ(microphone.out, R"({"data":{"permission":"granted"},"ok":true,"schemaVersion":1})" "\n");
  EXPECT_EQ(microphone.status, 0);
  // A missing camera is an error with its own code, not a value of the permission field, so a
  // caller has to handle both forms of reply.
  auto camera = run_helper({"request-camera-permission"}, {.env = env});
  // The test machine has no camera.
  EXPECT_EQ(camera.out, failure("cameraUnavailable", "No camera was found. Connect a camera to record with it."));
  EXPECT_EQ(camera.status, 1);
}

}  // namespace
}  // namespace velmora::native
