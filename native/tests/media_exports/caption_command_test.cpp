// transcribe-captions as the main application runs it: the helper as a process
// over a request file in a recording's exports folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "media_exports/caption_records.h"
#include "media_exports/spoken_recording.h"
#include "support/helper_process.h"
#include "video_edit/edit_session_folder.h"

namespace velmora::native::media_exports {
namespace {

namespace fs = std::filesystem;
using native::testing::read_file;
using native::testing::run_helper;
using native::testing::run_helper_binary;
using native::testing::TempFolder;
using video_edit::testing::EditSessionFolder;
using video_edit::testing::Json;

constexpr int kSeconds = 10;  // the golden project's source duration

// Spells out the helper's entire output for a successful run, because the tests compare it byte
// for byte: compact JSON, this key order and a closing line feed. For `ready` and 3 the data part
// reads {"cueCount":3,"status":"ready"}.
std::string reply(CaptionStatus status, std::int64_t cues) {
  return R"({"data":{"cueCount":)" + std::to_string(cues) + R"(,"status":")" +
         std::string(caption_status_word(status)) + R"("},"ok":true,"schemaVersion":1})" "\n";
}

// A session folder whose recording holds `wav` as its microphone track.
struct CaptionSession {
  EditSessionFolder folder;
  // Members initialise in declaration order, so `folder` has to stay above `request`, whose
  // initialiser calls it.
  Json request = folder.request();

  explicit CaptionSession(const std::string& wav) {
    EXPECT_TRUE(testing::write_recording(folder.session + "/recording.mp4", wav, kSeconds));
    // Lists a single microphone track at index 0, so asking for the role "system" finds no entry.
    request["project"]["source"]["audioTracks"] = Json::array({{{"sourceTrackIndex", 0}, {"role", "microphone"}}});
    for (Json& clip : request["project"]["clips"]) clip["mutedRoles"] = Json::array();
  }

  // The request is written to disk here, at call time, so a test has to finish changing `request`
  // before it calls args().
  std::vector<std::string> args(const std::string& language = "en-US", const std::string& role = "microphone") {
    return {"transcribe-captions", "--request-file", folder.write(request.dump()), "--language", language, "--audio",
            role};
  }

  std::string result_path() const { return folder.exports + "/out.captions.json"; }

  // Also checks what a finished run leaves behind: a result file with mode 0600 and no work
  // folder. ASSERT macros need a void function, so these are EXPECTs, and text that does not parse
  // gives a default result for the caller to compare.
  CaptionResultDTO result() const {
    struct stat st {};
    EXPECT_EQ(::stat(result_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(folder.exports + "/out.caption-work"));
    auto json = core::json::parse_strict(read_file(result_path()));
    if (!json) return {};
    auto r = CaptionResultDTO::from_json(*json, "");
    EXPECT_TRUE(r);
    return r ? *r : CaptionResultDTO{};
  }
};

// Makes the spoken WAV once for the suite, in a folder that lives until the last test has run.
// Tests share only this input: each builds its own CaptionSession, with its own request and
// exports folder.
class CaptionCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    audio_ = new TempFolder;
    speech_ = testing::spoken_wav(*audio_, kSeconds);
  }
  static void TearDownTestSuite() { delete audio_; }

  static TempFolder* audio_;
  static std::string speech_;
};
TempFolder* CaptionCommand::audio_ = nullptr;
std::string CaptionCommand::speech_;

TEST_F(CaptionCommand, GrammarBuildHearsTheSpokenSentences) {
  // An empty string is what the silent case below passes for its track, so going on without speech
  // would test something else.
  ASSERT_FALSE(speech_.empty());
  CaptionSession s(speech_);
  // Real words are needed here, so this test names its own helper binary; the tests that expect no
  // cues go through run_helper.
  const auto run = run_helper_binary(VELMORA_NATIVE_GRAMMAR_BINARY, s.args());
  // "the quick brown fox jumps over the lazy dog" is 43 characters: one too many for a cue.
  EXPECT_EQ(run.out, reply(CaptionStatus::ready, 3));
  EXPECT_EQ(run.status, 0);
  const CaptionResultDTO result = s.result();
  std::vector<std::string> texts;
  for (const CaptionCueDTO& c : result.cues) {
    texts.push_back(c.text);
    EXPECT_LT(c.start_ms, c.end_ms);
    EXPECT_LE(c.end_ms, kSeconds * 1000);
  }
  // The second text has 39 characters; a space and "dog" would make 43, past the limit of 42, so
  // the last word becomes a third cue.
  EXPECT_EQ(texts, (std::vector<std::string>{"hello there", "the quick brown fox jumps over the lazy", "dog"}));
}

TEST_F(CaptionCommand, OutcomesWithoutCuesAnswerSuccessfully) {
  ASSERT_FALSE(speech_.empty());
  struct Case {
    const char* name;
    bool silent;
    std::string language;
    std::string role;
    std::int64_t duration_ms;
    CaptionStatus status;
  };
  // Each row departs from the good run in one respect: language, sound, length or role. 7,200,001
  // ms is a single millisecond over two hours.
  const Case cases[] = {
      {"no Chinese model", false, "zh-CN", "microphone", 10000, CaptionStatus::modelUnavailable},
      {"a silent track", true, "en-US", "microphone", 10000, CaptionStatus::noSpeech},
      {"longer than two hours", false, "en-US", "microphone", 7200001, CaptionStatus::tooLong},
      {"no system track listed", false, "en-US", "system", 10000, CaptionStatus::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptionSession s(c.silent ? "" : speech_);
    s.request["project"]["source"]["durationMs"] = c.duration_ms;
    s.request["project"]["source"]["camera"]["durationMs"] = c.duration_ms;
    const auto run = run_helper(s.args(c.language, c.role));
    EXPECT_EQ(run.out, reply(c.status, 0));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(s.result(), CaptionResultDTO::ended(c.status));
  }
}

TEST_F(CaptionCommand, ExistingResultOrWorkFolderIsRefusedUntouched) {
  const std::string invalid =
      R"({"error":{"code":"invalidRequest","message":"The video edit export request is invalid.","recoverable":true},)"
      R"("ok":false,"schemaVersion":1})" "\n";
  for (const char* existing : {"out.captions.json", "out.caption-work"}) {
    SCOPED_TRACE(existing);
    CaptionSession s(speech_);
    const std::string path = s.folder.exports + "/" + existing;
    const bool folder = std::string_view(existing).ends_with("work");
    if (folder) {
      fs::create_directory(path);
      native::testing::write_file(path + "/mine", "kept");
    } else {
      native::testing::write_file(path, "kept");
    }
    const auto run = run_helper(s.args());
    EXPECT_EQ(run.out, invalid);
    // Unlike the outcomes above, which exit with 0 and write a result, a refusal exits with 2.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(read_file(folder ? path + "/mine" : path), "kept");
    // The result file must exist exactly when it was the item planted: with the work folder
    // planted, `folder` is true and exists() must be false; with the file planted, the reverse.
    EXPECT_NE(fs::exists(s.result_path()), folder);
  }
}

}  // namespace
}  // namespace velmora::native::media_exports
