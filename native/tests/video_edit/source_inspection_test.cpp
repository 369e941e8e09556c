/*
 * Checks how a recording is inspected before editing, from the request text to the helper's
 * printed reply. The first tests run in process: audio roles are derived from two flags and a
 * track count, requests are validated as text, and VideoAssetInspector works on a probe result
 * fixed by the test. The SourceInspectionCommand tests then make real recordings with ffmpeg and
 * pass base64 requests to the helper. There, exit status 1 goes with a recording that cannot be
 * used and 2 with a request refused beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/base64.h"
#include "core/json.h"
#include "support/helper_process.h"
#include "support/media_samples.h"
#include "video_edit/video_asset_inspector.h"

namespace velmora::native::video_edit {
namespace {

using media::AffineTransform;
using media::ProbedMedia;
using media::ProbedStream;
using media::StreamKind;
using video_edit_models::VideoEditAudioRole;
using video_edit_models::VideoEditAudioTrackDTO;
using E = protocol::VideoAssetInspectionError;

constexpr const char* kSession = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Two flags and the track count decide the roles. With both flags set, one track is a mix and two
// are system followed by microphone; with one flag there must be exactly one track, and with none,
// no track. Other combinations, such as one flag and two tracks, are an error and not a guess.
TEST(SourceInspection, AudioRolesCoverOnlyTheRecordedCombinations) {
  using R = VideoEditAudioRole;
  using Roles = std::vector<R>;
  struct Case {
    bool system, microphone;
    std::size_t tracks;
    std::optional<Roles> roles;
  };
  const Case cases[] = {
      {false, false, 0, Roles{}},         {true, false, 1, Roles{R::system}},
      {false, true, 1, Roles{R::microphone}}, {true, true, 1, Roles{R::mixed}},
      {true, true, 2, Roles{R::system, R::microphone}},
      {false, false, 1, std::nullopt},    {false, true, 0, std::nullopt},   {true, false, 2, std::nullopt},
      {false, true, 2, std::nullopt},     {true, true, 0, std::nullopt},    {true, true, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.system << c.microphone << c.tracks);
    const auto roles = VideoAssetInspector::audio_roles(c.system, c.microphone, c.tracks);
    if (c.roles) {
      EXPECT_EQ(roles, *c.roles);
    } else {
      ASSERT_FALSE(roles.has_value());
      EXPECT_EQ(roles.error(), E::invalidAudioCapability);
    }
  }
}

TEST(SourceInspection, RequestChecksWorkOnThePathText) {
  using RE = protocol::VideoAssetInspectionRequestError;
  const std::string upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  struct Case {
    std::string session;
    std::string path;
    std::optional<RE> error;
  };
  const std::string folder = std::string("/r/") + kSession;
  // The paths need not exist, since only their text is examined. The extension may be in either
  // case, but the folder must repeat the session id letter for letter: an upper-case id with a
  // lower-case folder is refused. Where both id and path are bad, as with `relative.mov`, the id
  // is reported, so it is checked first.
  const Case cases[] = {
      {kSession, folder + "/recording.mp4", std::nullopt},
      {kSession, folder + "/recording.MP4", std::nullopt},
      {upper, "/r/" + upper + "/recording.mp4", std::nullopt},
      {upper, folder + "/recording.mp4", RE::invalidSourcePath},
      {"0f8fad5b", folder + "/recording.mp4", RE::invalidSessionID},
      {"0f8fad5b", "relative.mov", RE::invalidSessionID},
      {kSession, folder + "/recording.mov", RE::invalidSourcePath},
      {kSession, folder + "/recording", RE::invalidSourcePath},
      {kSession, folder + "/x/../recording.mp4", RE::invalidSourcePath},
      {kSession, std::string(kSession) + "/recording.mp4", RE::invalidSourcePath},
      {kSession, "~/" + std::string(kSession) + "/recording.mp4", RE::invalidSourcePath},
      {kSession, "/r/other/recording.mp4", RE::invalidSourcePath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session + " " + c.path);
    const auto v = VideoAssetInspectionRequestDTO{c.session, c.path, false, false}.validated();
    if (c.error) {
      ASSERT_FALSE(v.has_value());
      EXPECT_EQ(v.error(), *c.error);
    } else {
      ASSERT_TRUE(v.has_value());
      EXPECT_EQ(v->source_url, c.path);
    }
  }
}

// Answers with the stored result whatever path it is asked for, so the inspector can be tested
// without media files. `media` has to be set before the inspection.
struct FixedProbe final : media::MediaProbe {
  std::expected<ProbedMedia, media::MediaProbeError> media;
  std::expected<ProbedMedia, media::MediaProbeError> probe(const std::string&) const override { return media; }
};

ProbedStream video(std::int64_t w, std::int64_t h, AffineTransform t = {}) {
  return {StreamKind::video, true, w, h, t};
}
ProbedStream audio(bool decodable = true) { return {StreamKind::audio, decodable, 0, 0, {}}; }

TEST(SourceInspection, InspectionOfWhatTheProbeFound) {
  // Maps (x, y) to (1080 − y, x). The far corner (1920, 1080) goes to (0, 1920), so the picture is
  // shown 1080 wide and 1920 high.
  const AffineTransform quarter_turn{0, 1, -1, 0, 1080, 0};
  struct Case {
    const char* name;
    std::expected<ProbedMedia, media::MediaProbeError> media;
    bool system, microphone;
    std::expected<VideoAssetInspectionPayload, E> expected;
  };
  const std::string path = std::string("/r/") + kSession + "/recording.mp4";
  auto payload = [&](std::int64_t ms, std::int64_t w, std::int64_t h, std::vector<VideoEditAudioTrackDTO> tracks) {
    return VideoAssetInspectionPayload{path, ms, w, h, std::move(tracks)};
  };
  using R = VideoEditAudioRole;
  // Durations round to whole milliseconds: 5.0104 s gives 5010, 2.5 ms gives 3, and 0.25 ms gives
  // 0, which is invalid. Sizes are rounded after the display matrix: 3 × 0.5 = 1.5 becomes 2 and 2
  // × 0.25 = 0.5 becomes 1. Track indexes count audio streams only, starting at 0 even though the
  // video comes first. A stream of another kind may lack a decoder, but an audio stream may not,
  // and that is found before a missing duration.
  const Case cases[] = {
      {"two tracks", ProbedMedia{5.0104, {video(1920, 1080), audio(), audio()}}, true, true,
       payload(5010, 1920, 1080, {{0, R::system}, {1, R::microphone}})},
      {"one mixed track, a data stream beside",
       ProbedMedia{1.0, {{StreamKind::other, false, 0, 0, {}}, video(640, 360), audio()}}, true, true,
       payload(1000, 640, 360, {{0, R::mixed}})},
      {"portrait by its display matrix", ProbedMedia{1.0, {video(1920, 1080, quarter_turn)}}, false, false,
       payload(1000, 1080, 1920, {})},
      {"half pixels round up", ProbedMedia{1.0, {video(3, 2, {0.5, 0, 0, 0.25, 0, 0})}}, false, false,
       payload(1000, 2, 1, {})},
      {"2.5 ms", ProbedMedia{0.0025, {video(2, 2)}}, false, false, payload(3, 2, 2, {})},
      {"0.25 ms", ProbedMedia{0.00025, {video(2, 2)}}, false, false, std::unexpected(E::invalidDuration)},
      {"no duration", ProbedMedia{std::nullopt, {video(2, 2)}}, false, false, std::unexpected(E::invalidDuration)},
      {"infinite duration", ProbedMedia{INFINITY, {video(2, 2)}}, false, false, std::unexpected(E::invalidDuration)},
      {"audio only", ProbedMedia{1.0, {audio()}}, false, true, std::unexpected(E::missingVideo)},
      {"zero height", ProbedMedia{1.0, {video(2, 0)}}, false, false, std::unexpected(E::invalidDimensions)},
      {"no decoder, before the duration", ProbedMedia{std::nullopt, {video(2, 2), audio(false)}}, true, false,
       std::unexpected(E::notComposable)},
      {"unreadable file", std::unexpected(media::MediaProbeError::openFailed), false, false,
       std::unexpected(E::invalidMedia)},
      {"tracks against one flag", ProbedMedia{1.0, {video(2, 2), audio(), audio()}}, false, true,
       std::unexpected(E::invalidAudioCapability)},
      {"no audio against the microphone flag", ProbedMedia{1.0, {video(2, 2)}}, false, true,
       std::unexpected(E::invalidAudioCapability)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto probe = std::make_shared<FixedProbe>();
    probe->media = c.media;
    // Inspection takes the validated form of the request, so the shared path must pass the text
    // checks: an .mp4 in a folder named after the session.
    const auto request = VideoAssetInspectionRequestDTO{kSession, path, c.system, c.microphone}.validated();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(VideoAssetInspector(probe).inspect(*request), c.expected);
  }
}

// Recordings made with the ffmpeg command line, inspected by the helper.
class SourceInspectionCommand : public ::testing::Test {
 protected:
  // Members are initialized in the order they are declared, and each path here is built from the
  // one before it. Keep `folder` first and `recording` last.
  native::testing::TempFolder folder;
  std::string session = folder.file(kSession);
  std::string recording = session + "/recording.mp4";

  // Only the session folder is created, not the recording, so a test that calls no ffmpeg has no
  // file at that path.
  void SetUp() override { std::filesystem::create_directory(session); }

  // The input text goes to the shell unquoted so that it can hold several options, while the
  // output path is in single quotes and must not contain one. -nostdin keeps ffmpeg from reading
  // the test's input.
  static void make(const std::string& inputs_and_maps, const std::string& out) {
    const std::string command = "ffmpeg -nostdin -v error -y " + inputs_and_maps +
                                " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac '" + out + "'";
    // A failed ASSERT leaves only this function; the calling test carries on and then fails on the
    // missing file too.
    ASSERT_TRUE(native::testing::shell_output(command).has_value()) << command;
  }

  // Encodes the values without checking them, so that tests can also send an invalid session id or
  // path to the helper.
  static std::string request(const std::string& path, bool system, bool microphone, const char* session = kSession) {
    core::json::Json r = {{"sessionId", session},
                          {"sourcePath", path},
                          {"expectedSystemAudio", system},
                          {"expectedMicrophone", microphone}};
    return core::base64::encode(r.dump());
  }

  static native::testing::HelperRun inspect(const std::string& base64) {
    return native::testing::run_helper({"inspect-edit-source", "--request-json", base64});
  }

  static std::string failure(const char* code, const char* message) {
    return std::string(R"({"error":{"code":")") + code + R"(","message":")" + message +
           R"(","recoverable":true},"ok":false,"schemaVersion":1})" + "\n";
  }
};

TEST_F(SourceInspectionCommand, RecordingWithSystemAudioAndMicrophone) {
  // The order of the -map options fixes the order of the tracks: the video, then the two tones.
  // The inspector names roles by position, so the first tone counts as system audio and the second
  // as microphone.
  make("-f lavfi -i testsrc2=size=1920x1080:rate=10:duration=5 -f lavfi -i sine=frequency=440:duration=5 "
       "-f lavfi -i sine=frequency=880:duration=5 -map 0 -map 1 -map 2",
       recording);
  const auto both = inspect(request(recording, true, true));
  ASSERT_EQ(both.status, 0) << both.out;
  // Drops the final newline of the reply before parsing. The ASSERT on the result must stay ahead
  // of the dereference below it.
  const auto reply = core::json::parse_strict(both.out.substr(0, both.out.size() - 1));
  ASSERT_TRUE(reply.has_value());
  const core::json::Json& data = (*reply)["data"];
  EXPECT_EQ(data["audioTracks"].dump(),
            R"([{"role":"system","sourceTrackIndex":0},{"role":"microphone","sourceTrackIndex":1}])");
  EXPECT_EQ(data["widthPixels"], 1920);
  EXPECT_EQ(data["heightPixels"], 1080);
  EXPECT_EQ(data["sourcePath"], recording);
  // Allows up to 30 ms beyond the five seconds, because AAC is coded in whole frames and the audio
  // can run slightly past the requested length.
  EXPECT_GE(data["durationMs"].get<std::int64_t>(), 5000);
  EXPECT_LE(data["durationMs"].get<std::int64_t>(), 5030);
  const std::string keys[] = {"audioTracks", "durationMs", "heightPixels", "sourcePath", "widthPixels"};
  std::vector<std::string> order;
  for (const auto& [k, v] : data.items()) order.push_back(k);
  // Comparing the complete list of keys also fails on an extra or a missing field.
  EXPECT_EQ(order, std::vector<std::string>(std::begin(keys), std::end(keys)));

  // The same file with the microphone flag off: two tracks no longer fit one expected source.
  const auto one_flag = inspect(request(recording, true, false));
  EXPECT_EQ(one_flag.out, failure("outputFailed", "The recording audio tracks do not match its saved settings."));
  EXPECT_EQ(one_flag.status, 1);
}

TEST_F(SourceInspectionCommand, PortraitSilentAndUnusableRecordings) {
  const std::string stored = folder.file("stored.mp4"), audio_only = session + "/audio.mp4";
  // The first file holds 320 × 180 pictures. The next command copies them without encoding again
  // and adds a rotation of 90 degrees, so a result of 180 × 320 shows that the size as displayed
  // is reported, not the size as stored.
  make("-f lavfi -i testsrc2=size=320x180:rate=10:duration=1", stored);
  ASSERT_TRUE(native::testing::shell_output("ffmpeg -nostdin -v error -y -i '" + stored +
                                            "' -c copy -metadata:s:v:0 rotate=90 '" + recording + "'"));
  make("-f lavfi -i sine=frequency=440:duration=1", audio_only);
  const std::string unreadable = session + "/text.mp4";
  native::testing::write_file(unreadable, "not a video");

  const auto portrait = inspect(request(recording, false, false));
  ASSERT_EQ(portrait.status, 0) << portrait.out;
  const auto data = (*core::json::parse_strict(portrait.out.substr(0, portrait.out.size() - 1)))["data"];
  EXPECT_EQ(data["widthPixels"], 180);
  EXPECT_EQ(data["heightPixels"], 320);
  EXPECT_EQ(data["audioTracks"], core::json::Json::array());

  const std::string cannot_open = failure("outputFailed", "The recording cannot be opened for video editing.");
  // A file without video, one that is no media at all and one that does not exist all give the
  // same message. The microphone flag matches the single track of the audio-only file, so the
  // flags are not what fails there.
  for (const std::string& path : {audio_only, unreadable, session + "/missing.mp4"}) {
    SCOPED_TRACE(path);
    const auto run = inspect(request(path, false, true));
    EXPECT_EQ(run.out, cannot_open);
    EXPECT_EQ(run.status, 1);
  }
  EXPECT_EQ(inspect(request(recording, false, true)).out,
            failure("outputFailed", "The recording audio tracks do not match its saved settings."));
}

TEST_F(SourceInspectionCommand, RefusedRequestsNeverOpenTheFile) {
  struct Case {
    std::string base64;
    const char* message;
  };
  // The second request is valid JSON but lacks the two expected-audio flags, and so fails to
  // decode just like the plain `x`. The last names a file directly in the temporary folder,
  // outside the session's own.
  const Case cases[] = {
      {core::base64::encode("x"), "The video inspection request could not be decoded."},
      {core::base64::encode(R"({"sessionId":"s","sourcePath":"/a.mp4"})"),
       "The video inspection request could not be decoded."},
      {request(recording, true, true, "not-a-uuid"), "The video edit session identifier is invalid."},
      {request(folder.file("recording.mp4"), true, true), "The video edit source path is invalid."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // No recording is made in this test. Had the helper gone on to open one, the reply would be
    // outputFailed with status 1; invalidRequest with status 2 shows that it stopped at the
    // request.
    const auto run = inspect(c.base64);
    EXPECT_EQ(run.out, failure("invalidRequest", c.message));
    EXPECT_EQ(run.status, 2);
  }
}

}  // namespace
}  // namespace velmora::native::video_edit
