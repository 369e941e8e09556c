/*
 * Checks how a recovery request is read from JSON and then validated into the paths a recovery
 * works with. Reading looks at the shape of the document, while validation looks at the session
 * id, the folder and the segment paths. None of the files named here are created, so acceptance
 * rests on the text of the paths alone.
 */
#include <gtest/gtest.h>

#include "core/json.h"
#include "recording/recording_recovery_request.h"

namespace velmora::native::recording {
namespace {

// The capital letters are needed by the case below that spells the folder in lower case: the
// folder's last part must match the id letter for letter.
constexpr const char* kId = "3F0C5B1E-8a2d-4c6e-9b1a-2d3e4f5a6b7c";
const std::string kFolder = std::string("/home/u/rec/") + kId;

RecordingRecoveryRequestDTO request(std::string id, std::string folder, std::vector<std::string> segments) {
  RecordingRecoveryRequestDTO r;
  r.session_id = std::move(id);
  r.output_directory = std::move(folder);
  r.segment_paths = std::move(segments);
  return r;
}

TEST(RecordingRecoveryRequest, ChecksTheSessionAndSegmentPaths) {
  const std::string seg = kFolder + "/segments/";
  // The extension may be in either case but the prefix may not: segment-x.MP4 passes,
  // Segment-7.mp4 does not. The NUL case passes its length of 16, 13 characters plus the NUL and
  // two more. Without it the string would end at .mp4 and be a valid path.
  struct Case {
    const char* name;
    RecordingRecoveryRequestDTO r;
    bool accepted;
  } cases[] = {
      {"plain", request(kId, kFolder, {seg + "segment-7.mp4", seg + "segment-x.MP4"}), true},
      {"trailing slash", request(kId, kFolder + "/", {seg + "segment-1.mp4"}), true},
      {"only the prefix", request(kId, kFolder, {seg + "segment-.mp4"}), true},
      {"not a uuid", request("abc", "/home/u/abc", {"/home/u/abc/segments/segment-1.mp4"}), false},
      {"folder name in other case", request(kId, "/home/u/rec/3f0c5b1e-8a2d-4c6e-9b1a-2d3e4f5a6b7c",
                                            {"/home/u/rec/3f0c5b1e-8a2d-4c6e-9b1a-2d3e4f5a6b7c/segments/segment-1.mp4"}),
       false},
      {"relative folder", request(kId, std::string("rec/") + kId, {seg + "segment-1.mp4"}), false},
      {"parent in folder", request(kId, std::string("/home/../rec/") + kId, {seg + "segment-1.mp4"}), false},
      {"no segments", request(kId, kFolder, {}), false},
      {"capital prefix", request(kId, kFolder, {seg + "Segment-7.mp4"}), false},
      {"other extension", request(kId, kFolder, {seg + "segment-7.mov"}), false},
      {"in a subfolder", request(kId, kFolder, {seg + "a/segment-7.mp4"}), false},
      {"in the session folder", request(kId, kFolder, {kFolder + "/segment-7.mp4"}), false},
      {"through a parent", request(kId, kFolder, {seg + "../segments/segment-7.mp4"}), false},
      {"through a dot", request(kId, kFolder, {kFolder + "/./segments/segment-7.mp4"}), false},
      {"relative segment", request(kId, kFolder, {"segments/segment-7.mp4"}), false},
      {"listed twice", request(kId, kFolder, {seg + "segment-1.mp4", seg + "segment-1.mp4"}), false},
      {"nul inside", request(kId, kFolder, {seg + std::string("segment-1.mp4\0.x", 16)}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = c.r.validated();
    EXPECT_EQ(v.has_value(), c.accepted);
    // There is an error to compare only after a refusal, and one code covers every reason.
    if (!v) {
      EXPECT_EQ(v.error(), protocol::RecordingRecoveryError::invalidRequest);
    }
  }
}

TEST(RecordingRecoveryRequest, FlagsNameTheOptionalOutputsAndKeepTheSegmentOrder) {
  const std::string seg = kFolder + "/segments/";
  // A sort by number would put segment-2 first and fail the check of the segments below. The
  // folder ends in a slash to show that the output paths are built without a double one.
  auto r = request(kId, kFolder + "/", {seg + "segment-10.mp4", seg + "segment-2.mp4"});
  r.recover_camera = false;
  r.recover_microphone = true;
  r.recover_interactions = true;
  auto v = r.validated();
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->session_folder, kFolder);
  EXPECT_EQ(v->segments, r.segment_paths);
  EXPECT_EQ(v->output, kFolder + "/recording.mp4");
  EXPECT_EQ(v->screen_output, kFolder + "/screen.mp4");
  EXPECT_EQ(v->camera_output, std::nullopt);
  // This flag was not set at all, while the camera's was set to false; both mean no output.
  EXPECT_EQ(v->system_audio_output, std::nullopt);
  EXPECT_EQ(v->microphone_output, kFolder + "/microphone.m4a");
  EXPECT_EQ(v->interaction_events, kFolder + "/interaction-events.jsonl");
}

TEST(RecordingRecoveryRequest, ReadsFlagsAsOptionalAndIgnoresUnknownKeys) {
  struct Case {
    // A null flag counts as absent, but a flag of the wrong type makes the whole document
    // unreadable, as does a missing or null required field. Reading does not judge the values: "a"
    // is no UUID and is still readable.
    const char* json;
    bool readable;
  } cases[] = {
      {R"({"sessionId":"a","outputDirectory":"/a","segmentPaths":[],"recoverCamera":null,"extra":1})", true},
      {R"({"sessionId":"a","outputDirectory":"/a","segmentPaths":["/x"],"recoverMicrophone":true})", true},
      {R"({"sessionId":"a","outputDirectory":"/a","segmentPaths":[],"recoverCamera":"yes"})", false},
      {R"({"sessionId":"a","outputDirectory":"/a"})", false},
      {R"({"sessionId":null,"outputDirectory":"/a","segmentPaths":[]})", false},
      {R"([{"sessionId":"a"}])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = core::json::read_document<RecordingRecoveryRequestDTO>(c.json);
    EXPECT_EQ(r.has_value(), c.readable);
    if (r) {
      // Writing and reading again must give an equal value. The text itself may differ, since
      // unknown keys are not kept.
      EXPECT_EQ(core::json::read_document<RecordingRecoveryRequestDTO>(r->to_json().dump()), *r);
    }
  }
}

}  // namespace
}  // namespace velmora::native::recording
