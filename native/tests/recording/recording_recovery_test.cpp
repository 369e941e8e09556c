// recover-recording through the built helper, on segments made with the ffmpeg
// command line in the recorder's layout: screen video, then two AAC tracks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>

#include "core/base64.h"
#include "core/json.h"
#include "support/helper_process.h"
#include "support/media_samples.h"

namespace velmora::native::recording {
namespace {

namespace fs = std::filesystem;
using native::testing::HelperRun;
using native::testing::shell_output;

// The session folder carries this id as its name, because a request is refused when the two
// differ.
constexpr const char* kId = "6a1f4c2e-93b7-4d0a-8e5f-1b2c3d4e5f60";

// Returns an empty string on success and the command itself on failure, so a failed ASSERT_EQ
// against "" prints what to run by hand. With no B-frames, packets come in display order, which
// the checks that pick a frame by its packet number need. Fragments last about half a second
// (500,000 microseconds), so a four-second file has enough of them for the tests that cut it
// short. The path stands in single quotes and must not contain one.
std::string make_segment(const std::string& path, int seconds, const std::string& size = "640x360",
                         const std::string& sample_rate = "48000") {
  const std::string command =
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=" + size + ":r=30 -f lavfi -i sine=f=440 -f lavfi -i " +
      "sine=f=880 -t " + std::to_string(seconds) +
      " -map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -bf 0 -pix_fmt yuv420p -c:a aac -ar " + sample_rate +
      " -ac 2" +
      " -movflags +frag_keyframe+empty_moov+default_base_moof -frag_duration 500000 '" + path + "'";
  return shell_output(command) ? "" : command;
}

// A failed probe gives NaN, which is near no number, so an EXPECT_NEAR on it fails instead of
// passing by chance.
double probe_number(const std::string& args) {
  auto out = shell_output("ffprobe -v error " + args);
  return out ? std::stod(*out) : std::nan("");
}

std::string probe_text(const std::string& args) { return shell_output("ffprobe -v error " + args).value_or("?"); }

// Encodes the two stock segments once for the whole suite, since that is slow, and gives each test
// a fresh session folder to copy them into. The tests drive the helper as a separate process and
// judge it by its exit status, its reply and the files it leaves.
class RecoverRecording : public ::testing::Test {
 protected:
  // Held by pointer so that TearDownTestSuite can delete the folder as soon as the suite ends.
  static inline std::unique_ptr<native::testing::TempFolder> stock;
  static inline std::string four, six;

  static void SetUpTestSuite() {
    stock = std::make_unique<native::testing::TempFolder>();
    four = stock->file("four.mp4");
    six = stock->file("six.mp4");
    ASSERT_EQ(make_segment(four, 4), "");
    ASSERT_EQ(make_segment(six, 6), "");
  }
  static void TearDownTestSuite() { stock.reset(); }

  // Members are initialised in the order they are declared, and each of these paths is built from
  // the one before, so the order must stay.
  native::testing::TempFolder folder;
  std::string session = folder.file(kId);
  std::string segments = session + "/segments";

  // A session starts with nothing but its segments folder. The checks that a failed run leaves
  // nothing behind compare against exactly that.
  void SetUp() override { fs::create_directories(segments); }

  // copy_file throws when the target exists, so a test cannot replace a segment by accident.
  std::string segment(const std::string& name, const std::string& from) {
    const std::string to = segments + "/" + name;
    fs::copy_file(from, to);
    return to;
  }

  std::string file(const std::string& name) const { return session + "/" + name; }

  static std::string request(const core::json::Json& body) { return core::base64::encode(body.dump()); }

  // A flag is written only when it is wanted. Tests that ask for no audio therefore also cover a
  // request without these keys.
  core::json::Json body(std::vector<std::string> paths, bool system = false, bool microphone = false) const {
    core::json::Json j = {{"sessionId", kId}, {"outputDirectory", session}, {"segmentPaths", paths}};
    if (system) j["recoverSystemAudio"] = true;
    if (microphone) j["recoverMicrophone"] = true;
    return j;
  }

  static HelperRun recover(const std::string& base64) {
    return native::testing::run_helper({"recover-recording", "--request-json", base64});
  }

  // Directory order is unspecified, so the names are sorted before they are compared. The segments
  // folder is listed too.
  std::vector<std::string> session_entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(session)) names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    return names;
  }
};

// Builds the exact bytes of an error reply: keys in alphabetical order and one newline at the end.
// The message goes in unescaped, so it must hold no quotes or backslashes.
std::string failure(const char* code, const char* message) {
  return std::string(R"({"error":{"code":")") + code + R"(","message":")" + message +
         R"(","recoverable":true},"ok":false,"schemaVersion":1})" + "\n";
}

// Missing, linked and unreadable segments, and outputs that cannot be reused, give this same
// reply. The tests therefore also look at the files left behind.
const std::string kMergeFailed =
    failure("recordingMergeFailed", "The finalized recording segments could not be recovered.");

TEST_F(RecoverRecording, JoinsTwoSegmentsWithBothAudioTracks) {
  const auto a = segment("segment-1.mp4", four);
  const auto b = segment("segment-2.mp4", six);
  auto run = recover(request(body({a, b}, true, true)));
  ASSERT_EQ(run.status, 0) << run.out;
  auto reply = core::json::parse_strict(run.out);
  ASSERT_TRUE(reply.has_value()) << run.out;
  const auto& data = (*reply)["data"];
  const double first = probe_number("-show_entries format=duration -of csv=p=0 '" + a + "'");
  const double second = probe_number("-show_entries format=duration -of csv=p=0 '" + b + "'");
  const std::int64_t n = data["clock"]["programDurationMs"].get<std::int64_t>();
  // The lengths are probed instead of taken as 4 and 6 seconds, because AAC comes in frames of
  // 1024 samples, about 21 ms at 48 kHz, and a track may not end on the full second.
  EXPECT_NEAR(static_cast<double>(n), (first + second) * 1000.0, 50.0);
  EXPECT_EQ(data["clock"].size(), 1u);

  std::vector<std::string> ids;
  for (const auto& t : data["tracks"]) {
    ids.push_back(t["id"].get<std::string>());
    // Every track must report the clock's length, not one measured from its own last sample.
    EXPECT_EQ(t["durationMs"], n);
    EXPECT_EQ(t["sizeBytes"].get<std::int64_t>(), static_cast<std::int64_t>(fs::file_size(t["path"].get<std::string>())));
    if (t["mediaType"] == "audio") {
      EXPECT_EQ(t["sampleRateHz"], 48000);
      EXPECT_EQ(t["channelCount"], 2);
    }
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"screen", "system-audio", "microphone"}));
  const auto& share = data["deliverables"].at(0);
  EXPECT_EQ(share["id"], "share-video");
  EXPECT_EQ(share["codec"], "h264");
  EXPECT_EQ(share["widthPixels"], 640);
  EXPECT_EQ(share["heightPixels"], 360);

  const std::string recording = file("recording.mp4");
  EXPECT_EQ(probe_text("-show_entries stream=codec_type -of csv=p=0 '" + recording + "'"), "video\naudio\naudio\n");
  // Frame 121 is the first of the second segment: it sits where the first segment's slot ends.
  const double joint = probe_number("-select_streams v -show_entries packet=pts_time -of csv=p=0 -read_intervals "
                                    "%+#121 '" + recording + "' | tail -1");
  // The first segment holds 4 * 30 = 120 frames. The tolerance is a little more than one frame,
  // which lasts 33 ms.
  EXPECT_NEAR(joint, first, 0.04);
  // ffmpeg reports decoding errors on stderr, which is joined to the output here, so empty text
  // means that every stream decoded without one.
  EXPECT_EQ(shell_output("ffmpeg -nostdin -v error -i '" + recording + "' -f null - 2>&1"), "");
  // No temporary file outlives its merge.
  EXPECT_EQ(session_entries(), (std::vector<std::string>{"microphone.m4a", "recording.mp4", "screen.mp4", "segments",
                                                         "system-audio.m4a"}));
}

TEST_F(RecoverRecording, ASecondRunReusesEveryOutputUnchanged) {
  const auto req = request(body({segment("segment-1.mp4", four), segment("segment-2.mp4", six)}, true, false));
  const auto first = recover(req);
  ASSERT_EQ(first.status, 0) << first.out;
  std::vector<std::pair<std::string, std::int64_t>> times;
  // The list takes in the segments folder as well. A directory's time changes when an entry is
  // added or removed, so a temporary file made in there would show up too.
  for (const auto& e : fs::directory_iterator(session)) {
    struct stat st{};
    ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
    // Whole nanoseconds are compared, because the second run may follow within the same second.
    times.emplace_back(e.path().string(), st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec);
  }
  const auto second = recover(req);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, first.out);
  for (const auto& [path, mtime] : times) {
    struct stat st{};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec, mtime) << path;
  }
}

TEST_F(RecoverRecording, WithoutAudioTheShareVideoIsTheScreenFile) {
  const auto run = recover(request(body({segment("segment-1.mp4", four), segment("segment-2.mp4", six)})));
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(native::testing::read_file(file("recording.mp4")), native::testing::read_file(file("screen.mp4")));
}

TEST_F(RecoverRecording, RefusesBadRequestsAndUnusableFiles) {
  // This file exists, so the bad id and the path through a parent are refused for their text and
  // not because a file is missing.
  const auto seg = segment("segment-1.mp4", four);
  // Segment-7.mp4 and segment-7.mov do not exist, yet the reply is invalidRequest: names are
  // checked before files are opened. segment-9.mp4 has a valid name, so it gets as far as the
  // merge and fails there. Text that cannot be used as an argument ends with status 2, the other
  // failures with 1.
  struct Case {
    const char* name;
    std::string request_text;
    std::string reply;
    int status;
  } cases[] = {
      {"not a uuid", request({{"sessionId", "abc"}, {"outputDirectory", session}, {"segmentPaths", {seg}}}),
       failure("invalidRequest", "The recording recovery request is invalid."), 1},
      {"capital prefix", request(body({segments + "/Segment-7.mp4"})),
       failure("invalidRequest", "The recording recovery request is invalid."), 1},
      {"other extension", request(body({segments + "/segment-7.mov"})),
       failure("invalidRequest", "The recording recovery request is invalid."), 1},
      {"through a parent", request(body({segments + "/../segments/segment-1.mp4"})),
       failure("invalidRequest", "The recording recovery request is invalid."), 1},
      {"a json array", core::base64::encode("[1]"),
       failure("invalidRequest", "The recording recovery request is invalid."), 1},
      {"empty text", "", failure("invalidArguments", "The capture request is not valid base64 data."), 2},
      {"missing segment", request(body({segments + "/segment-9.mp4"})), kMergeFailed, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = recover(c.request_text);
    EXPECT_EQ(run.out, c.reply);
    EXPECT_EQ(run.status, c.status);
  }
  EXPECT_EQ(session_entries(), std::vector<std::string>{"segments"});
}

TEST_F(RecoverRecording, AMissingSessionFolderIsAnUnexpectedError) {
  const auto seg = segment("segment-1.mp4", four);
  // The request was built from valid paths and still passes validation. What fails is the work on
  // the folder, so the reply is the general error and neither invalidRequest nor a failed merge.
  fs::remove_all(session);
  const auto run = recover(request(body({seg})));
  EXPECT_EQ(run.out, failure("internalError", "The native helper encountered an unexpected error."));
  EXPECT_EQ(run.status, 1);
}

TEST_F(RecoverRecording, AnEmptyScreenFileIsNeverReplaced) {
  const auto seg = segment("segment-1.mp4", four);
  // An existing output is normally reused, but an empty one holds no video. The run must then fail
  // and leave the file as it is, not write over it.
  native::testing::write_file(file("screen.mp4"), "");
  const auto run = recover(request(body({seg})));
  EXPECT_EQ(run.out, kMergeFailed);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(fs::file_size(file("screen.mp4")), 0u);
}

TEST_F(RecoverRecording, LinksAreRefusedAndNeverFollowed) {
  const auto real = segment("segment-1.mp4", four);
  const std::string linked = segments + "/segment-2.mp4";
  // The link leads to a good segment, so only its being a link can cause the refusal.
  fs::create_symlink(real, linked);
  auto run = recover(request(body({linked})));
  EXPECT_EQ(run.out, kMergeFailed);
  EXPECT_EQ(session_entries(), std::vector<std::string>{"segments"});

  // A link planted at an output's name: the target must stay as it was.
  const std::string elsewhere = folder.file("elsewhere.mp4");
  native::testing::write_file(elsewhere, "keep");
  for (const char* name : {"screen.mp4", "recording.mp4"}) {
    SCOPED_TRACE(name);
    fs::create_symlink(elsewhere, file(name));
    run = recover(request(body({real})));
    EXPECT_EQ(run.out, kMergeFailed);
    EXPECT_EQ(native::testing::read_file(elsewhere), "keep");
    // Removes the link and not its target. Were the screen link left in place, the second pass
    // would fail because of it and prove nothing about recording.mp4.
    fs::remove(file(name));
  }
}

TEST_F(RecoverRecording, AnUnreadableSegmentLeavesNoPartialOutput) {
  // The name is valid and the file exists, so the failure comes from reading its content, after
  // the merge has begun.
  const std::string broken = segments + "/segment-1.mp4";
  native::testing::write_file(broken, "not a container at all");
  const auto run = recover(request(body({broken})));
  EXPECT_EQ(run.out, kMergeFailed);
  EXPECT_EQ(session_entries(), std::vector<std::string>{"segments"});
}

TEST_F(RecoverRecording, AQuarterTurnedScreenReportsItsUprightSize) {
  // Lies outside the session folder, so the helper sees only the turned copy.
  const std::string upright = folder.file("upright.mp4");
  const std::string turned = segments + "/segment-1.mp4";
  ASSERT_EQ(make_segment(upright, 1, "1920x1080"), "");
  // The muxer writes the turn as a display matrix only when it copies the stream.
  ASSERT_TRUE(shell_output("ffmpeg -nostdin -v error -i '" + upright + "' -map 0 -c copy -metadata:s:v:0 rotate=90 " +
                           "-movflags +frag_keyframe+empty_moov+default_base_moof '" + turned + "'"));
  const auto run = recover(request(body({turned})));
  ASSERT_EQ(run.status, 0) << run.out;
  const auto reply = core::json::parse_strict(run.out);
  ASSERT_TRUE(reply.has_value());
  // The coded picture is still 1920x1080. Both the screen track and the share video must report it
  // with the sides swapped, as a player shows it.
  for (const auto& entry : {(*reply)["data"]["tracks"][0], (*reply)["data"]["deliverables"][0]}) {
    EXPECT_EQ(entry["widthPixels"], 1080);
    EXPECT_EQ(entry["heightPixels"], 1920);
  }
}

// A recorder killed mid-write leaves its last fragment cut short.
// A segment whose picture size or sample rate differs from the first one's
// cannot be copied into the same track: that track is encoded again.
TEST_F(RecoverRecording, SegmentsThatDifferAreEncodedAgainInTheFirstOnesForm) {
  struct Case {
    const char* name;
    const char* size;
    const char* rate;
    const char* copied;  // the track file still copied sample for sample
  };
  const Case cases[] = {
      {"another picture size", "320x180", "48000", "system-audio.m4a"},
      {"another sample rate", "640x360", "44100", "screen.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native::testing::TempFolder scratch;
    // Made outside the session folder, which is deleted just below.
    const std::string other = scratch.file("other.mp4");
    ASSERT_EQ(make_segment(other, 2, c.size, c.rate), "");
    // Outputs of the case before would be reused or stand in the way of new ones, and copying the
    // segments onto existing names would throw.
    fs::remove_all(session);
    fs::create_directories(segments);
    const auto a = segment("segment-1.mp4", four);
    const auto b = segment("segment-2.mp4", other);
    const auto run = recover(request(body({a, b}, true, false)));
    ASSERT_EQ(run.status, 0) << run.out;
    const auto reply = core::json::parse_strict(run.out);
    ASSERT_TRUE(reply.has_value()) << run.out;
    const auto& data = (*reply)["data"];
    const double first = probe_number("-show_entries format=duration -of csv=p=0 '" + a + "'");
    const double second = probe_number("-show_entries format=duration -of csv=p=0 '" + b + "'");
    // About 4 + 2 = 6 seconds. The tolerance is twice that of the test where every track is
    // copied.
    EXPECT_NEAR(static_cast<double>(data["clock"]["programDurationMs"].get<std::int64_t>()),
                (first + second) * 1000.0, 100.0);
    // These values are the first segment's in both cases, whichever property the second one
    // changes.
    EXPECT_EQ(data["tracks"][0]["widthPixels"], 640);
    EXPECT_EQ(data["tracks"][0]["heightPixels"], 360);
    EXPECT_EQ(data["tracks"][1]["sampleRateHz"], 48000);
    EXPECT_EQ(data["tracks"][1]["channelCount"], 2);
    EXPECT_EQ(probe_text("-select_streams v -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                         file("screen.mp4") + "'"),
              "h264,640,360\n");
    EXPECT_EQ(probe_text("-show_entries stream=codec_name,sample_rate,channels -of csv=p=0 '" +
                         file("system-audio.m4a") + "'"),
              "aac,48000,2\n");
    // The second segment still begins where the first one's slot ends.
    const double joint = probe_number("-select_streams v -show_entries packet=pts_time -of csv=p=0 -read_intervals "
                                      "%+#121 '" + file("screen.mp4") + "' | tail -1");
    EXPECT_NEAR(joint, first, 0.04);
    for (const char* name : {"screen.mp4", "system-audio.m4a", "recording.mp4"})
      EXPECT_EQ(shell_output("ffmpeg -nostdin -v error -i '" + file(name) + "' -f null - 2>&1"), "") << name;
    // The track whose segments agree keeps the recorder's own samples.
    const std::string copied = file(c.copied);
    // The segment holds three tracks, so the one to compare must be selected: system audio is its
    // first audio track. The track file holds a single track and needs no selection. Equal packet
    // sizes show a copy, since encoding again would change them.
    const std::string kind = std::string(c.copied) == "screen.mp4" ? "v" : "a:0";
    EXPECT_EQ(probe_text("-select_streams " + kind + " -show_entries packet=size -of csv=p=0 -read_intervals %+#3 '" +
                         a + "'"),
              probe_text("-show_entries packet=size -of csv=p=0 -read_intervals %+#3 '" + copied + "'"));
  }
}

TEST_F(RecoverRecording, ACutShortLastFragmentIsReadUpToItsLastWholePacket) {
  const std::string cut = segments + "/segment-1.mp4";
  fs::copy_file(four, cut);
  // The multiplication must come first: 7 / 10 alone is zero in integers and would empty the file.
  fs::resize_file(cut, fs::file_size(cut) * 7 / 10);
  const auto run = recover(request(body({cut})));
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(shell_output("ffmpeg -nostdin -v error -i '" + file("recording.mp4") + "' -f null - 2>&1"), "");
}

// Where each whole fragment (a `moof` and the `mdat` after it) of an MP4 ends.
std::vector<std::size_t> fragment_ends(const std::string& bytes) {
  // Walks the top-level boxes. Each starts with a four-byte big-endian size, which counts its own
  // header, and a four-byte type. The bytes 0, 0, 1, 8 thus mean 256 + 8 = 264 bytes to the next
  // box.
  std::vector<std::size_t> ends;
  std::size_t at = 0;
  bool fragment = false;
  while (at + 8 <= bytes.size()) {
    // Read as unsigned, because a plain char may be signed and a byte above 127 would then spoil
    // the size.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const std::size_t size = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
    const std::string type = bytes.substr(at + 4, 4);
    // A size below 8 cannot cover the header, and a size of zero would keep the loop on the same
    // box for ever. A box that runs past the end is not whole, so its fragment is not counted.
    if (size < 8 || at + size > bytes.size()) break;
    at += size;
    if (type == "mdat" && fragment) ends.push_back(at);
    // Set anew for every box, so an mdat counts only when it directly follows a moof.
    fragment = type == "moof";
  }
  return ends;
}

// A writer killed (or a disk filled) anywhere after the first whole fragment:
// at a fragment's end, inside the next one's header, or inside its media data.
// With system audio on, every track is cut at the last whole fragment and the
// recording holds all of them.
TEST_F(RecoverRecording, ASegmentWithSoundCutAnywhereAfterItsFirstFragmentKeepsEveryWholeOne) {
  const std::string whole = native::testing::read_file(four);
  const auto ends = fragment_ends(whole);
  // With six or more fragments the values 0, 2 and size - 2 are all different, and ends[k + 1]
  // exists for each of them.
  ASSERT_GE(ends.size(), 6u);
  const std::string cut = segments + "/segment-1.mp4";
  for (const std::size_t k : {std::size_t{0}, std::size_t{2}, ends.size() - 2}) {
    const std::size_t next = ends[k + 1];
    // The video this many whole fragments hold, read from a file cut exactly there.
    native::testing::write_file(cut, whole.substr(0, ends[k]));
    // This is the length to expect for every offset below, since they all lie before the next
    // fragment's end and so leave the same whole fragments.
    const double held = probe_number("-select_streams v -show_entries stream=duration -of csv=p=0 '" + cut + "'");
    // The cuts fall on the boundary, inside the next box's eight-byte header, a little past it,
    // half-way through the fragment, and one byte before it is whole.
    for (const std::size_t offset : {ends[k], ends[k] + 5, ends[k] + 60, (ends[k] + next) / 2, next - 1}) {
      SCOPED_TRACE("fragment " + std::to_string(k) + ", byte " + std::to_string(offset));
      // Outputs left from the offset before would be reused, and the new cut would go untested.
      // Removing a file that is not there is no error, so the first pass needs no special case.
      for (const char* output : {"screen.mp4", "system-audio.m4a", "recording.mp4"}) fs::remove(file(output));
      native::testing::write_file(cut, whole.substr(0, offset));
      const auto run = recover(request(body({cut}, true)));
      ASSERT_EQ(run.status, 0) << run.out;
      EXPECT_NEAR(probe_number("-show_entries format=duration -of csv=p=0 '" + file("screen.mp4") + "'"), held, 0.04);
      EXPECT_NEAR(probe_number("-show_entries format=duration -of csv=p=0 '" + file("system-audio.m4a") + "'"), held,
                  0.05);
      // The segment has two audio tracks, but only system audio was asked for, so the recording
      // holds one.
      EXPECT_EQ(probe_text("-show_entries stream=codec_type -of csv=p=0 '" + file("recording.mp4") + "'"),
                "video\naudio\n");
      EXPECT_EQ(shell_output("ffmpeg -nostdin -v error -i '" + file("recording.mp4") + "' -f null - 2>&1"), "");
      EXPECT_EQ(session_entries(),
                (std::vector<std::string>{"recording.mp4", "screen.mp4", "segments", "system-audio.m4a"}));
    }
  }
}

}  // namespace
}  // namespace velmora::native::recording
