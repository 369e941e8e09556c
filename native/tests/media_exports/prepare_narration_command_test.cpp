// prepare-narration run as a process on recordings made here with ffmpeg: a
// spoken phrase over noise as the microphone, a tone as system audio.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "core/json.h"
#include "linux/media/av_media_probe.h"
#include "linux/media/av_narration_media.h"
#include "media_exports/narration_audio_service.h"
#include "media_exports/narration_cache.h"
#include "media_exports/narration_cache_key.h"
#include "support/helper_process.h"
#include "support/media_samples.h"
#include "video_edit/edit_session_folder.h"

namespace velmora::native::media_exports {
namespace {

namespace fs = std::filesystem;
using core::json::Json;
using native::testing::run_helper;
using native::testing::shell_output;
using native::testing::TempFolder;
using video_edit::testing::EditSessionFolder;
namespace fixtures = video_edit_models::testing;

// Speech from 0.7 s on, noise throughout; the tone on a second, stereo track;
// and a variant with a third track.
class Recordings {
 public:
  // Does not throw when a tool is missing or fails: the result goes into made_, and the && chain
  // skips the steps that depend on a failed one.
  Recordings() {
    const std::string speech = folder_.file("speech.wav");
    made_ = shell_output("espeak-ng -s 200 -w " + speech + " 'narration sounds clear now' 2>&1").has_value();
    // The order fixes the numbers the filter graph uses: 0 is the picture, 1 the speech, 2 the
    // noise, 3 the tone.
    const std::string inputs =
        " -f lavfi -i testsrc=size=1280x720:rate=30:duration=2 -i " + speech +
        " -f lavfi -i anoisesrc=color=white:amplitude=0.02:duration=2:sample_rate=48000"
        " -f lavfi -i sine=frequency=440:duration=2:sample_rate=48000 ";
    // The speech is delayed by 700 ms, then padded and cut to 2 s. normalize=0 keeps amix from
    // scaling the inputs down. The last chain has no output label, because the callers append
    // either one label or a split into two.
    const std::string voice =
        "[1:a]aresample=48000,adelay=700:all=1,apad,atrim=0:2[sp];"
        "[sp][2:a]amix=inputs=2:normalize=0:duration=first,aformat=channel_layouts=mono[mic];"
        "[3:a]volume=0.5,aformat=channel_layouts=stereo";
    const std::string encode = " -c:v libx264 -pix_fmt yuv420p -preset ultrafast -c:a aac -b:a 128k ";
    const auto make = [&](const std::string& graph, const std::string& maps, const std::string& path) {
      return shell_output("ffmpeg -v error -y" + inputs + "-filter_complex '" + graph + "' -map 0:v " + maps + encode +
                          path + " 2>&1")
          .has_value();
    };
    // The two-track recording is shown turned a quarter, which the copy keeps.
    const std::string upright = folder_.file("upright.mp4");
    // The microphone is mapped first and so becomes audio track 0, mono; the system tone is track
    // 1, stereo.
    made_ = made_ && make(voice + "[sys]", "-map '[mic]' -map '[sys]'", upright) &&
            shell_output("ffmpeg -v error -y -i " + upright + " -map 0 -c copy -metadata:s:v:0 rotate=90 " +
                         two_tracks() + " 2>&1")
                .has_value() &&
            make(voice + ",asplit[sys][sys2]", "-map '[mic]' -map '[sys]' -map '[sys2]'", three_tracks());
  }
  bool made() const { return made_; }
  std::string two_tracks() const { return folder_.file("two.mp4"); }
  std::string three_tracks() const { return folder_.file("three.mp4"); }

 private:
  TempFolder folder_;
  bool made_ = false;
};

// Built on first use and shared by the tests of this process, since encoding is slow. Tests work
// on a copy made by use(), so spoiling a recording does not reach the next test.
const Recordings& recordings() {
  static const Recordings r;
  return r;
}

// Keeps the order of the list, which need not follow the indices: a case can describe track 1
// before track 0.
Json tracks(std::initializer_list<std::pair<int, const char*>> list) {
  Json out = Json::array();
  for (auto [index, role] : list) out.push_back(Json{{"sourceTrackIndex", index}, {"role", role}});
  return out;
}

class PrepareNarration : public ::testing::Test {
 public:
  // Public and repeatable: the table tests call it again before each case to get a fresh project
  // and recording. It does not empty the session or exports folder, so whatever a case leaves
  // there is still present for the next one.
  void SetUp() override {
    // A failed assertion here keeps the test body from running.
    ASSERT_TRUE(recordings().made()) << "espeak-ng and ffmpeg make the recordings";
    use(recordings().two_tracks());
    project = fixtures::parse(fixtures::edit_fixture("minimal-project.json"));
    project["source"]["path"] = recording;
    // The duration and the clip's end must both match the 2 s recording; a case that changes one
    // for a valid project has to change the other.
    project["source"]["durationMs"] = 2000;
    project["source"]["audioTracks"] = tracks({{0, "microphone"}, {1, "system"}});
    project["clips"][0]["sourceEndMs"] = 2000;
    project["narrationAudio"] = Json{{"strength", 1.0}};
  }

  // Overwrites, because a repeated SetUp finds the previous case's copy in place.
  void use(const std::string& source) { fs::copy_file(source, recording, fs::copy_options::overwrite_existing); }

  native::testing::HelperRun run() {
    // The request is built from the fixture's present state, so changes to project or output have
    // to come before the call.
    const Json request{{"sessionId", fixtures::kSession}, {"project", project}, {"outputPath", output}};
    return run_helper({"prepare-narration", "--request-file", f.write(request.dump())});
  }

  static Json reply(const native::testing::HelperRun& r) {
    auto j = core::json::parse_strict(r.out);
    // A reply that is not valid JSON becomes null, which then fails the comparison instead of
    // stopping the test program.
    return j ? *j : Json();
  }

  static std::string error_reply(const char* code, const char* message) {
    // Compared byte for byte, so key order and the final newline count. Code and message are
    // inserted unescaped and must not contain quotes or backslashes.
    return std::string(R"({"error":{"code":")") + code + R"(","message":")" + message +
           R"(","recoverable":true},"ok":false,"schemaVersion":1})" + "\n";
  }

  // Follows the name of `output`: out.mp4 works in out.audio-work. A test that changes one must
  // change the other.
  std::string work_folder() const { return f.exports + "/out.audio-work"; }

  // Must stay before recording and output: members are initialised in the order of declaration,
  // and both paths are built from this folder.
  EditSessionFolder f;
  std::string recording = f.session + "/recording.mp4";
  std::string output = f.exports + "/out.mp4";
  Json project;
};

// One line per stream: codec, kind and (for audio) channels. ffprobe's CSV
// leaves an empty field and a line of its own for a stream with side data.
std::string streams_of(const std::string& path) {
  // If ffprobe fails the text is empty, which matches no expected stream list.
  const std::string csv =
      shell_output("ffprobe -v error -show_entries stream=codec_type,codec_name,channels -of csv=p=0 " + path)
          .value_or("");
  std::string out;
  std::istringstream lines(csv);
  for (std::string line; std::getline(lines, line);) {
    while (line.ends_with(',')) line.pop_back();
    if (!line.empty()) out += line + "\n";
  }
  return out;
}

// The rms level in dBFS of one audio stream over a stretch of seconds.
double rms_db(const std::string& path, int stream, double start, double end) {
  const auto out = shell_output("ffmpeg -nostats -i " + path + " -map 0:a:" + std::to_string(stream) +
                                " -af atrim=start=" + std::to_string(start) + ":end=" + std::to_string(end) +
                                ",astats -f null - 2>&1");
  if (!out) return 0;
  // astats prints one level per channel and then the overall one, so the last match is the overall
  // level. The label is 13 characters long, and stod skips the space after it.
  const auto at = out->rfind("RMS level dB:");
  return at == std::string::npos ? 0 : std::stod(out->substr(at + 13));
}

TEST_F(PrepareNarration, WritesTheCachedNarrationVideoAndReusesIt) {
  const auto first = run();
  ASSERT_EQ(first.status, 0) << first.out;
  const Json data = reply(first)["data"];
  const std::string path = data["outputPath"].get<std::string>();
  // The name carries the cache key, 64 hex digits of a SHA-256, so the same recording and settings
  // lead to the same file.
  EXPECT_TRUE(std::regex_match(path, std::regex(f.exports + "/narration-v1-[0-9a-f]{64}\\.mp4"))) << path;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The whole object is compared, so an extra field would fail as well. Width and height are those
  // of the stored picture, 1280 × 720, although it is shown turned.
  EXPECT_EQ(data, (Json{{"durationMs", 2000}, {"heightPixels", 720}, {"outputPath", path},
                        {"sizeBytes", static_cast<std::int64_t>(st.st_size)}, {"widthPixels", 1280}}));
  // Readable and writable by the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(work_folder()));
  EXPECT_EQ(streams_of(path), "h264,video\naac,audio,1\naac,audio,2\n");
  const auto rotation = [](const std::string& file) {
    return shell_output("ffprobe -v error -select_streams v:0 -show_entries stream_side_data=rotation -of csv=p=0 " +
                        file)
        .value_or("");
  };
  // Makes sure the recording has a rotation at all; otherwise two empty answers would pass the
  // next comparison.
  EXPECT_TRUE(rotation(recording).starts_with("90\n"));
  EXPECT_EQ(rotation(path), rotation(recording));

  // The voice track is quieter where nobody speaks; system audio is lowered
  // under the voice, not before it.
  EXPECT_LT(rms_db(path, 0, 0.15, 0.6), rms_db(recording, 0, 0.15, 0.6) - 6);
  // The speech starts at 0.7 s, so this stretch lies under it and the one before 0.6 s does not.
  // Full strength cuts 12 dB under a loud voice; the average here must reach 9.
  EXPECT_LT(rms_db(path, 1, 1.0, 1.5), rms_db(recording, 1, 1.0, 1.5) - 9);
  EXPECT_NEAR(rms_db(path, 1, 0.1, 0.6), rms_db(recording, 1, 0.1, 0.6), 1.0);

  const auto second = run();
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(second.out, first.out);
  struct stat again {};
  ASSERT_EQ(::stat(path.c_str(), &again), 0);
  // The reply would be the same after an identical rebuild. The unchanged modification time, down
  // to the nanosecond, shows that the file was not written again.
  EXPECT_EQ(again.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
  EXPECT_EQ(again.st_mtim.tv_sec, st.st_mtim.tv_sec);
  EXPECT_FALSE(fs::exists(work_folder()));
}

TEST_F(PrepareNarration, ACacheFileThatDoesNotCheckOutIsRebuiltUnlessItIsNoFile) {
  const auto first = run();
  ASSERT_EQ(first.status, 0) << first.out;
  Json expected = reply(first)["data"];
  const std::string path = expected["outputPath"].get<std::string>();
  // A rebuild need not be byte-identical (FFTW picks its codelets by the
  // buffers' alignment, so the last bits of the filtered voice, and then the
  // AAC bytes, may differ); it answers the same file with its own size.
  expected.erase("sizeBytes");

  struct Case {
    const char* name;
    void (*spoil)(const std::string&);
    int status;
  };
  // The order matters, as the cases spoil the same path in turn: the folder case expects the file
  // rebuilt by the one before it, and the link case first removes the folder that the refused run
  // left behind. A damaged regular file is replaced; a folder or a link is refused, even when the
  // link leads to a good video.
  const Case cases[] = {
      {"truncated", [](const std::string& p) { fs::resize_file(p, 4000); }, 0},
      {"left empty", [](const std::string& p) { fs::resize_file(p, 0); }, 0},
      {"a folder",
       [](const std::string& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       1},
      {"a link to a good copy",
       [](const std::string& p) {
         fs::remove_all(p);
         fs::create_symlink(p + ".kept", p);
       },
       1},
  };
  // Taken while the cache file is still intact, as the target for the link case.
  fs::copy_file(path, path + ".kept");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil(path);
    const auto r = run();
    EXPECT_EQ(r.status, c.status) << r.out;
    if (c.status == 0) {
      Json data = reply(r)["data"];
      EXPECT_EQ(data["sizeBytes"].get<std::int64_t>(), static_cast<std::int64_t>(fs::file_size(path)));
      // More than the 4000 bytes the truncated case leaves, so the file was really rebuilt.
      EXPECT_GT(fs::file_size(path), 4000u);
      data.erase("sizeBytes");
      EXPECT_EQ(data, expected);
    } else {
      EXPECT_EQ(r.out, error_reply("editExportFailed", "The edited video could not be exported."));
    }
    EXPECT_FALSE(fs::exists(work_folder()));
  }
}

TEST_F(PrepareNarration, RefusalsAnswerTheirReplyAndLeaveNoWorkFolder) {
  struct Case {
    const char* name;
    // A plain function pointer takes lambdas without captures, so a case reaches the fixture
    // through its argument.
    void (*change)(PrepareNarration&);
    std::string reply;
    int status;
  };
  // An invalid request exits with status 2, a failed preparation with 1. The two failures share a
  // code and differ in their message.
  const std::string invalid = error_reply("invalidRequest", "The video edit export request is invalid.");
  const std::string media = error_reply("editExportFailed", "The edited video could not be exported.");
  const std::string stage = error_reply("editExportFailed", "The local narration audio could not be prepared.");
  // The three-track recording with the default two entries has a track nobody described; index 2
  // in a two-track recording points past the last, 1. In the short case the clip's end moves with
  // the duration, so the project itself stays valid and the failure comes from the audio stage,
  // with that stage's own message.
  const Case cases[] = {
      {"strength 0.3", [](PrepareNarration& t) { t.project["narrationAudio"]["strength"] = 0.3; }, invalid, 2},
      {"no narration settings", [](PrepareNarration& t) { t.project.erase("narrationAudio"); }, invalid, 2},
      {"a third track described as mixed (refused by project validation)",
       [](PrepareNarration& t) {
         t.use(recordings().three_tracks());
         t.project["source"]["audioTracks"] = tracks({{0, "microphone"}, {1, "system"}, {2, "mixed"}});
       },
       invalid, 2},
      {"more tracks recorded than described",
       [](PrepareNarration& t) { t.use(recordings().three_tracks()); },
       media, 1},
      {"a microphone index past the tracks",
       [](PrepareNarration& t) { t.project["source"]["audioTracks"] = tracks({{2, "microphone"}, {1, "system"}}); },
       media, 1},
      {"a recording 2 s shorter than its project says",
       [](PrepareNarration& t) {
         t.project["source"]["durationMs"] = 4000;
         t.project["clips"][0]["sourceEndMs"] = 4000;
       },
       stage, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the previous case's changes to the project and restores the two-track recording.
    SetUp();
    c.change(*this);
    const auto r = run();
    EXPECT_EQ(r.out, c.reply);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(fs::exists(work_folder()));
    for (const auto& entry : fs::directory_iterator(f.exports)) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test:
      // a refusal must not leave a cache file in the exports folder.
      EXPECT_EQ(entry.path().filename().string().rfind("narration-v1-", 0), std::string::npos) << entry.path();
    }
  }
}

TEST_F(PrepareNarration, AnExistingWorkFolderIsLeftAlone) {
  fs::create_directory(work_folder());
  // Content of its own shows the difference between leaving the folder alone and deleting and
  // recreating it. Clean-up may remove only a work folder that the same run created.
  native::testing::write_file(work_folder() + "/mine", "x");
  EXPECT_EQ(run().out, error_reply("invalidRequest", "The video edit export request is invalid."));
  EXPECT_EQ(native::testing::read_file(work_folder() + "/mine"), "x");
}

// The request as the service takes it, without the command's validation, for
// layouts that validation already refuses.
video_edit_models::ValidatedVideoEditExportRequest unvalidated(const PrepareNarration& t) {
  // Like run(), reads the fixture as it is now, so a case must change the project first.
  const Json request{{"sessionId", fixtures::kSession}, {"project", t.project}, {"outputPath", t.output}};
  auto dto = video_edit_models::VideoEditExportRequestDTO::from_json(request, "");
  EXPECT_TRUE(dto);
  return {*dto, t.recording, std::nullopt, t.output};
}

TEST_F(PrepareNarration, ATrackThatIsNeitherTheMicrophoneNorSystemAudioCannotBePrepared) {
  use(recordings().three_tracks());
  project["source"]["audioTracks"] = tracks({{0, "microphone"}, {1, "system"}, {2, "mixed"}});
  const blocking::LocalNarrationAudioService service(std::make_shared<const linux_platform::media::AvNarrationMedia>(),
                                                     std::make_shared<const linux_platform::media::AvMediaProbe>());
  const auto r = service.prepare(unvalidated(*this));
  ASSERT_FALSE(r);
  // The command refuses this project at validation with invalidRequest; the service called
  // directly reaches its own check and reports invalid media.
  EXPECT_EQ(r.error(), protocol::NativeFailure{protocol::VideoEditExportError::invalidMedia});
  EXPECT_FALSE(fs::exists(work_folder()));
}

// The narration program's own service answers a cache hit from the file's
// boxes, exactly as the full preparation would, and hands everything else over
// without touching a file.
TEST_F(PrepareNarration, TheCacheHitServiceAnswersOnlyHitsAndHandsTheRestOver) {
  int hand_overs = 0;
  const protocol::NativeFailure handed{protocol::UnexpectedError{"handed over"}};
  // Stands in for the full preparation: it counts the calls and returns a recognisable failure. It
  // refers to local variables, which must outlive the service.
  const blocking::CacheHitNarrationAudioService quick([&] {
    ++hand_overs;
    return handed;
  });
  const blocking::LocalNarrationAudioService full(std::make_shared<const linux_platform::media::AvNarrationMedia>(),
                                                  std::make_shared<const linux_platform::media::AvMediaProbe>());

  auto r = quick.prepare(unvalidated(*this));
  // Nothing has been published yet, so the first request is a miss and is handed over once.
  EXPECT_EQ(r, std::unexpected(handed));
  EXPECT_EQ(hand_overs, 1);
  EXPECT_FALSE(fs::exists(work_folder()));

  const auto published = full.prepare(unvalidated(*this));
  ASSERT_TRUE(published);
  r = quick.prepare(unvalidated(*this));
  EXPECT_EQ(r, published);
  // Still one: the hit was answered without the hand-over, with a result equal to that of the full
  // service.
  EXPECT_EQ(hand_overs, 1);

  // A cache file that does not check out is the full preparation's to rebuild.
  fs::resize_file(published->output_path, 4000);
  EXPECT_EQ(quick.prepare(unvalidated(*this)), std::unexpected(handed));
  // The quick service neither repairs nor deletes the damaged file; it still has its 4000 bytes.
  EXPECT_EQ(fs::file_size(published->output_path), 4000u);
  // So is a refusal: its reply comes from the one place that answers them all.
  project["narrationAudio"]["strength"] = 0.3;
  EXPECT_EQ(quick.prepare(unvalidated(*this)), std::unexpected(handed));
  // One each for the miss, the damaged file and the refused strength.
  EXPECT_EQ(hand_overs, 3);
}

// The tracks are worked on side by side; each must still land in its own
// place when the microphone is not the first (the channel counts tell the
// voice from the system audio).
TEST_F(PrepareNarration, EveryTrackIsPreparedIntoItsOwnPlaceWhenTheMicrophoneComesSecond) {
  // Only the description is swapped. The recording's track 0 is still mono and track 1 stereo, yet
  // the output has stereo first: the role decides the channel count, not the recorded track.
  project["source"]["audioTracks"] = tracks({{0, "system"}, {1, "microphone"}});
  const auto r = run();
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string path = reply(r)["data"]["outputPath"].get<std::string>();
  EXPECT_EQ(streams_of(path), "h264,video\naac,audio,2\naac,audio,1\n");
  EXPECT_FALSE(fs::exists(work_folder()));
}

TEST_F(PrepareNarration, TheServiceChecksTheProjectBeforeAnyFileAndThePlacesBeforeTheWork) {
  using protocol::VideoEditExportError;
  struct Case {
    const char* name;
    void (*change)(PrepareNarration&);
    VideoEditExportError error;
  };
  // 86,400,000 ms is 24 × 60 × 60 × 1000, the longest duration accepted; one more is refused as an
  // invalid project, whereas the exact limit gets as far as looking for the file. The moved
  // exports folder still works through its link, so the refusal is about the link itself.
  const Case cases[] = {
      {"strength 0.3", [](PrepareNarration& t) { t.project["narrationAudio"]["strength"] = 0.3; },
       VideoEditExportError::invalidProject},
      {"no microphone entry",
       [](PrepareNarration& t) { t.project["source"]["audioTracks"] = tracks({{1, "system"}}); },
       VideoEditExportError::invalidProject},
      {"a source of 86,400,001 ms", [](PrepareNarration& t) { t.project["source"]["durationMs"] = 86400001; },
       VideoEditExportError::invalidProject},
      // 24 hours pass the project checks and stop at the missing recording.
      {"a missing source of 86,400,000 ms",
       [](PrepareNarration& t) {
         t.project["source"]["durationMs"] = 86400000;
         fs::remove(t.recording);
       },
       VideoEditExportError::invalidMedia},
      {"an empty recording", [](PrepareNarration& t) { fs::resize_file(t.recording, 0); },
       VideoEditExportError::invalidMedia},
      {"exports a link to a folder",
       [](PrepareNarration& t) {
         fs::rename(t.f.exports, t.f.session + "/elsewhere");
         fs::create_directory_symlink(t.f.session + "/elsewhere", t.f.exports);
       },
       VideoEditExportError::invalidRequest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also brings back the recording that a previous case deleted or emptied.
    SetUp();
    c.change(*this);
    const blocking::LocalNarrationAudioService service(
        std::make_shared<const linux_platform::media::AvNarrationMedia>(),
        std::make_shared<const linux_platform::media::AvMediaProbe>());
    const auto r = service.prepare(unvalidated(*this));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), protocol::NativeFailure{c.error});
    EXPECT_FALSE(fs::exists(work_folder()));
    // Puts the real folder back, or the later cases and the fixture would go on working through
    // the link. fs::remove deletes the link, not the folder behind it.
    if (fs::is_symlink(f.exports)) {
      fs::remove(f.exports);
      fs::rename(f.session + "/elsewhere", f.exports);
    }
  }
}

TEST_F(PrepareNarration, FreeSpaceMustExceedWorkFilesAndTheCopiedVideo) {
  // For 2000 ms this is 3,072,000 + 268,435,456 = 271,507,456 bytes plus the recording's size.
  // Exactly that much is refused and one byte more is enough, so the comparison is strict.
  const std::uint64_t needed = 2000 * 1536 + 268435456 + fs::file_size(recording);
  // The refusal comes first, because a successful run publishes a cache file that could answer the
  // next one.
  for (const auto& [free, ok] : {std::pair{needed, false}, std::pair{needed + 1, true}}) {
    SCOPED_TRACE(free);
    const blocking::LocalNarrationAudioService service(
        std::make_shared<const linux_platform::media::AvNarrationMedia>(),
        std::make_shared<const linux_platform::media::AvMediaProbe>(),
        [free](const std::string&) -> protocol::NativeResult<std::optional<std::uint64_t>> { return free; });
    const auto r = service.prepare(unvalidated(*this));
    EXPECT_EQ(r.has_value(), ok);
    if (!ok) {
      EXPECT_EQ(r.error(), protocol::NativeFailure{protocol::VideoEditExportError::exportFailed});
    }
    EXPECT_FALSE(fs::exists(work_folder()));
  }
}

// The real media layer with something else happening at assembly time.
class MediaWithInterruption final : public NarrationMedia {
 public:
  explicit MediaWithInterruption(std::function<void(const std::string& output)> during) : during_(std::move(during)) {}
  protocol::NativeResult<std::unique_ptr<DecodedAudioSource>> open_audio_track(const std::string& r, std::int64_t i,
                                                                          int c) const override {
    // The calls up to assemble are passed on unchanged, so the preparation works with real media
    // until then.
    return real_.open_audio_track(r, i, c);
  }
  protocol::NativeResult<std::unique_ptr<NarrationSampleReader>> open_samples(const std::string& p) const override {
    return real_.open_samples(p);
  }
  protocol::NativeResult<std::unique_ptr<NarrationSampleWriter>> create_samples(const std::string& p, int c) const override {
    return real_.create_samples(p, c);
  }
  protocol::NativeResult<void> encode_aac(const std::string& s, const std::string& o) const override {
    return real_.encode_aac(s, o);
  }
  protocol::NativeResult<void> assemble(const std::string& r, const std::vector<std::string>& a,
                                   const std::string& o) const override {
    // The hook runs once the assembled file is written and before the service gets the result
    // back, which is the moment between finishing the work and publishing it. It is given the path
    // of the assembled file.
    auto done = real_.assemble(r, a, o);
    during_(o);
    return done;
  }

 private:
  linux_platform::media::AvNarrationMedia real_;
  std::function<void(const std::string&)> during_;
};

TEST_F(PrepareNarration, ARecordingRewrittenMeanwhileIsNotPublished) {
  const std::string recording_path = recording;
  const blocking::LocalNarrationAudioService service(
      std::make_shared<const MediaWithInterruption>([&](const std::string&) {
        // The temporary stream closes at the end of the statement, so the extra byte is in the
        // file before assemble returns.
        std::ofstream(recording_path, std::ios::app) << "x";
      }),
      std::make_shared<const linux_platform::media::AvMediaProbe>());
  const auto r = service.prepare(unvalidated(*this));
  ASSERT_FALSE(r);
  // The key was computed from the earlier bytes, so publishing would file the video under a key
  // that no longer matches its recording.
  EXPECT_EQ(r.error(), protocol::NativeFailure{protocol::VideoEditExportError::invalidMedia});
  EXPECT_FALSE(fs::exists(work_folder()));
  for (const auto& entry : fs::directory_iterator(f.exports)) {
    EXPECT_EQ(entry.path().filename().string().rfind("narration-v1-", 0), std::string::npos) << entry.path();
  }
}

TEST_F(PrepareNarration, AFilePublishedFirstByAnotherPreparationIsTheAnswer) {
  const auto validated = unvalidated(*this);
  const auto key = blocking::narration_cache_key(recording, validated.request.project);
  // Computed beforehand from the same recording and project the service will use, which predicts
  // the name it wants to publish under.
  ASSERT_TRUE(key);
  const std::string cache = f.exports + "/narration-v1-" + *key + ".mp4";
  const blocking::LocalNarrationAudioService service(
      std::make_shared<const MediaWithInterruption>([&](const std::string& assembled) {
        // copy_file without options fails if the target exists, so this also relies on the service
        // not having published yet.
        fs::copy_file(assembled, cache);
        // Gives the copy the 0600 mode that a published cache file has.
        fs::permissions(cache, fs::perms::owner_read | fs::perms::owner_write);
      }),
      std::make_shared<const linux_platform::media::AvMediaProbe>());
  const auto before = fs::file_size(recording);
  const auto r = service.prepare(validated);
  // Losing the race is a success: the file already there answers the request, and the service's
  // own work folder is still removed.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->output_path, cache);
  EXPECT_EQ(fs::file_size(recording), before);
  EXPECT_FALSE(fs::exists(work_folder()));
}

}  // namespace
}  // namespace velmora::native::media_exports
