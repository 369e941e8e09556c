/*
 * Checks three things on the way from a capture target to the recording helper: the JSON text that
 * write_recording_request builds, the argument list that carries it, and the name and command
 * error given for each RecordingProviderError. The first test feeds the writer from a sample file
 * and compares the result with that same file. Text is compared byte for byte or as a fragment
 * where member order matters, and in sorted form where only the content does.
 */
#include "recording/linux/recording_request.h"

#include <gtest/gtest.h>

#include "core/base64.h"
#include "test_json.h"

namespace velmora::recording::linux {
namespace {

using core::json::Json;
using recording::testing::compact;
using recording::testing::fixture;
using recording::testing::parse;

// The helper's request reader is tested on the same sample.
TEST(RecordingRequest, WritesTheSharedSampleExactly) {
  const Json sample = parse(fixture("wire/recording/record-request.json"));
  auto target = platform::types::CaptureRequest::from_json(sample, "");
  ASSERT_TRUE(target);
  auto settings = types::read_settings(sample["settings"], "settings");
  ASSERT_TRUE(settings);
  auto written = write_recording_request(sample["sessionId"].get<std::string>(), *target,
                                         sample["outputDirectory"].get<std::string>(), *settings);
  ASSERT_TRUE(written);
  const Json request = parse(*written);
  // Parsing and writing again compactly must give the same bytes, so any stray whitespace in the
  // request fails here.
  EXPECT_EQ(*written, compact(request)) << "compact";
  std::vector<std::string> keys;
  for (const auto& [key, value] : request.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"sessionId", "kind", "displayId", "rectPoints", "outputDirectory",
                                            "settings"}));
  // Sorting both sides lets the sample file order its members freely; the order of the top-level
  // keys is already pinned above.
  EXPECT_EQ(*core::json::write_sorted(request), *core::json::write_sorted(sample));
}

TEST(RecordingRequest, WindowIdOnlyForAWindowAndTheFolderMustBeText) {
  platform::types::CaptureRequest target;
  target.display_id = "1";
  target.rect_points = {0, 0, 10, 10};
  auto region = write_recording_request("id", target, "/r/id", {});
  ASSERT_TRUE(region);
  EXPECT_EQ(region->find("windowId"), std::string::npos);
  target.kind = platform::types::CaptureKind::window;
  target.window_id = "0x3a00007";
  auto window = write_recording_request("id", target, "/r/id", {});
  ASSERT_TRUE(window);
  // The match is on a text fragment, so it also proves that windowId stands between displayId and
  // rectPoints.
  EXPECT_NE(window->find(R"("displayId":"1","windowId":"0x3a00007","rectPoints")"), std::string::npos);
  // The byte 0xff cannot occur in valid UTF-8, so this path has no JSON string form and must be
  // refused rather than written.
  EXPECT_EQ(write_recording_request("id", target, "/r/\xff", {}).error(), RecordingProviderError::invalid_request);
}

TEST(RecordingRequest, ArgumentsCarryPaddedBase64) {
  // The two bytes of "{}" fill three Base64 characters, and one '=' pads them to four.
  EXPECT_EQ(recorder_arguments("{}"), (std::vector<std::string>{"record", "--request-json", "e30="}));
}

TEST(RecordingProviderErrorTest, NamesAndCommandErrors) {
  struct Case {
    RecordingProviderError error;
    const char* name;
    const char* command_error;
  };
  // Several errors share a command error: two map to the failed text and three to the invalid one,
  // so only the name tells them apart.
  const char* busy = R"({"code":"recordingBusy","message":"Another screen recording is already active.","recoverable":true})";
  const char* failed =
      R"({"code":"recordingFailed","message":"The native recording service is unavailable. Finalized segments were preserved.","recoverable":true})";
  const char* invalid =
      R"({"code":"invalidTarget","message":"The recording selection or action is no longer valid.","recoverable":true})";
  const Case cases[] = {
      {RecordingProviderError::unsupported, "Unsupported",
       R"({"code":"recordingUnsupported","message":"Screen recording is not supported on this platform yet.","recoverable":false})"},
      {RecordingProviderError::busy, "Busy", busy},
      {RecordingProviderError::session_unavailable, "SessionUnavailable", invalid},
      {RecordingProviderError::helper_unavailable, "HelperUnavailable", failed},
      {RecordingProviderError::protocol, "Protocol", failed},
      {RecordingProviderError::invalid_transition, "InvalidTransition", invalid},
      {RecordingProviderError::invalid_request, "InvalidRequest", invalid},
      {RecordingProviderError::persistence, "Persistence",
       R"({"code":"outputFailed","message":"The recording session could not be saved safely.","recoverable":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(name(c.error), c.name);
    EXPECT_EQ(*core::json::write(bridge::rejection_value(map_recording_error(c.error))), c.command_error);
  }
}

}  // namespace
}  // namespace velmora::recording::linux
