/*
 * Runs caption generation and its cancellation with shell scripts standing in for the
 * transcription helper. A script leaves a result file and a work folder beside the request and
 * prints an envelope on standard output; the job has to reconcile the two and then clear the
 * exports folder, whether it succeeds or refuses. The tests look at the answer, the arguments the
 * helper was given, the files left behind and the running job count. Jobs take their operation id
 * from the fixture, so a cancel and a run that are meant to meet must use the same value.
 */
#include <gtest/gtest.h>

#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "editor/captions/caption_generation.h"
#include "editor_job_fixture.h"

namespace velmora::editor::captions {
namespace {

namespace fs = std::filesystem;
using testing::EditorJobFixture;

// A request turned down before the run and a cancelled job both give the first message; a helper
// answer that fails its checks gives the second. Comparing the text therefore tells which stage
// refused.
constexpr const char* kNotValidSource = "The recording is not a valid video editing source.";
constexpr const char* kNotOpened = "The recording could not be opened for video editing.";

struct CaptionJobs : EditorJobFixture {
  // Hands the job to run_on_io and returns its answer, so nothing else can act on the job
  // meanwhile. A test that has to cancel in mid-run spawns the coroutine itself.
  std::expected<CaptionResult, commands::CommandError> generate(const std::string& language = "en-US",
                                                                const std::string& role = "microphone") {
    return run_on_io(generate_video_captions(context, session.id(), operation_id, project, language, role));
  }
  // A helper that leaves `result` as the result file and answers `envelope`.
  void scripted(const std::string& result, const std::string& envelope, int status = 0) {
    // The script logs its arguments one per line, puts a file in the work folder so that cleanup
    // meets a folder that is not empty, then writes the result and the envelope. Both texts go
    // through printf '%s', which leaves percent signs and backslashes alone, but they sit in
    // single quotes, so neither may contain one. $base has to come from the text placed in front.
    helper_script(std::string(testing::kReadOutputPath) + "printf '%s\\n' \"$@\" > '" + arguments().string() +
                  "'\nmkdir -p \"$base.caption-work\" && touch \"$base.caption-work/chunk.wav\"\nprintf '%s' '" +
                  result + "' > \"$base.captions.json\"\nprintf '%s' '" + envelope + "'\nexit " +
                  std::to_string(status));
  }
  static std::string reply(const std::string& summary) {
    // The summary is spliced in as it stands, so it must already be JSON text and not a plain
    // string.
    return R"({"schemaVersion":1,"ok":true,"data":)" + summary + "}";
  }
  // Kept with the scripts and not in exports, so the log outlives the job's cleanup and does not
  // upset the checks for an empty exports folder.
  fs::path arguments() const { return scripts / "arguments"; }

  types::VideoEditProject project = stored_project();
};

TEST_F(CaptionJobs, ScriptedCuesComeBackAndNothingStaysBehind) {
  scripted(testing::fixture("wire/captions/result.json"), testing::fixture("wire/captions/reply.json"));
  auto result = generate();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->status, CaptionStatus::ready);
  ASSERT_EQ(result->cues.size(), 3u);
  EXPECT_EQ(result->cues[0], (CaptionCue{510, 1190, "hello there"}));
  // The script left a result file and a work folder with a chunk in it, so an empty list shows
  // that both were removed along with the request file.
  EXPECT_EQ(export_names(), std::vector<std::string>{});
  EXPECT_EQ(running_jobs.load(), 0u);

  std::ifstream in(arguments());
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  // One subcommand and three pairs of option and value make seven.
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(args[0], "transcribe-captions");
  EXPECT_EQ(args[1], "--request-file");
  EXPECT_EQ(fs::path(args[2]).parent_path(), exports());
  // The rest of the file name differs from run to run, so only the folder and the prefix can be
  // compared.
  EXPECT_TRUE(fs::path(args[2]).filename().native().starts_with(".velmora-edit-request-"));
  EXPECT_EQ((std::vector<std::string>(args.begin() + 3, args.end())),
            (std::vector<std::string>{"--language", "en-US", "--audio", "microphone"}));
}

TEST_F(CaptionJobs, TheResultIsCheckedAgainstTheSummaryAndTheSource) {
  struct Case {
    const char* name;
    std::string result;
    std::string summary;
    int status;
    std::optional<CaptionStatus> answered;  // none: refused with kNotOpened
  };
  // In the refused cases only one thing is wrong, so the refusal can be traced to it. The
  // overlapping cues are counted correctly as 2 but share one millisecond, 500 to 501; "failed
  // exit" repeats the accepted "no speech" answer and differs only in its exit status of 3.
  const Case cases[] = {
      {"no speech", R"({"schemaVersion":1,"status":"noSpeech","cues":[]})", R"({"status":"noSpeech","cueCount":0})",
       0, CaptionStatus::no_speech},
      {"overlapping cues",
       R"({"schemaVersion":1,"status":"ready","cues":[{"startMs":0,"endMs":501,"text":"a"},{"startMs":500,"endMs":900,"text":"b"}]})",
       R"({"status":"ready","cueCount":2})", 0, std::nullopt},
      {"cue past the source",
       R"({"schemaVersion":1,"status":"ready","cues":[{"startMs":0,"endMs":10001,"text":"a"}]})",
       R"({"status":"ready","cueCount":1})", 0, std::nullopt},
      {"summary counts another number",
       R"({"schemaVersion":1,"status":"ready","cues":[{"startMs":0,"endMs":500,"text":"a"},{"startMs":500,"endMs":900,"text":"b"}]})",
       R"({"status":"ready","cueCount":3})", 0, std::nullopt},
      {"summary of another status", R"({"schemaVersion":1,"status":"noSpeech","cues":[]})",
       R"({"status":"failed","cueCount":0})", 0, std::nullopt},
      {"no speech with a cue", R"({"schemaVersion":1,"status":"noSpeech","cues":[{"startMs":0,"endMs":500,"text":"a"}]})",
       R"({"status":"noSpeech","cueCount":1})", 0, std::nullopt},
      {"failed exit", R"({"schemaVersion":1,"status":"noSpeech","cues":[]})", R"({"status":"noSpeech","cueCount":0})",
       3, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new id makes each pass a separate operation for the service, so no pass depends on how the
    // one before it ended.
    operation_id = core::Uuid::v4().to_string();
    scripted(c.result, reply(c.summary), c.status);
    auto result = generate();
    if (c.answered) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      EXPECT_EQ(result->status, *c.answered);
      // Holds because the one accepted case has no speech; an accepted case with cues would need
      // another check here.
      EXPECT_TRUE(result->cues.empty());
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message, kNotOpened);
    }
    // Refusals must clean up and give back their place in the job count just as successes do.
    EXPECT_EQ(export_names(), std::vector<std::string>{});
    EXPECT_EQ(running_jobs.load(), 0u);
  }
}

TEST_F(CaptionJobs, AResultFileThatIsALinkIsRefused) {
  const fs::path real = scripts / "real.json";
  std::ofstream(real) << R"({"schemaVersion":1,"status":"noSpeech","cues":[]})";
  // The link's target is a valid result and the envelope agrees with it, so the link itself is the
  // only ground for refusal.
  helper_script(std::string(testing::kReadOutputPath) + "ln -s '" + real.string() + "' \"$base.captions.json\"\nprintf '%s' '" +
                reply(R"({"status":"noSpeech","cueCount":0})") + "'");
  auto result = generate();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, kNotOpened);
  EXPECT_EQ(export_names(), std::vector<std::string>{});
  // Cleanup may delete the link but must not follow it to the file it points to.
  EXPECT_TRUE(fs::exists(real));
}

TEST_F(CaptionJobs, ChineseAnswersWithoutAModel) {
  scripted(R"({"schemaVersion":1,"status":"modelUnavailable","cues":[]})",
           reply(R"({"status":"modelUnavailable","cueCount":0})"));
  auto result = generate("zh-CN", "mixed");
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // A missing model is an ordinary answer with no cues, not an error, so callers must look at the
  // status as well as at has_value().
  EXPECT_EQ(*result, (CaptionResult{1, CaptionStatus::model_unavailable, {}}));
}

TEST_F(CaptionJobs, MalformedRequestsAndEarlyCancelsStartNoHelper) {
  // The script's first act is to create this marker, so its absence at the end proves that no
  // helper was started.
  const fs::path ran = scripts / "ran";
  helper_script("touch '" + ran.string() + "'\nexit 1");
  struct Case {
    const char* name;
    std::string language;
    std::string role;
  };
  // Language and role are matched exactly, including case: "en-us" and "Mixed" are refused
  // although "en-US" and "mixed" are accepted.
  const Case cases[] = {{"French", "fr-FR", "mixed"}, {"lower-case English", "en-us", "mixed"},
                        {"capitalised role", "en-US", "Mixed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = generate(c.language, c.role);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, kNotValidSource);
  }
  auto bad_operation = cancel_video_captions(service, session.id(), "not-a-uuid");
  ASSERT_FALSE(bad_operation.has_value());
  EXPECT_EQ(bad_operation.error().message, kNotValidSource);

  // Cancelling an operation that has not started succeeds and is remembered, so the run that
  // follows under the same id is refused. A new id between the two calls would defeat the test.
  ASSERT_TRUE(cancel_video_captions(service, session.id(), operation_id).has_value());
  auto cancelled = generate();
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().message, kNotValidSource);
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_EQ(running_jobs.load(), 0u);
}

TEST_F(CaptionJobs, ACancelDuringTheRunStopsTheHelper) {
  const fs::path started = scripts / "started";
  // exec replaces the shell with sleep, so stopping the helper process stops the sleep too and
  // leaves no child running for the full minute.
  helper_script("touch '" + started.string() + "'\nexec sleep 60");
  asio::io_context io;
  // Both coroutines share this io_context, which lets the cancel run while the job waits for its
  // helper. The future keeps the job's answer until the loop has ended.
  auto job = asio::co_spawn(io, generate_video_captions(context, session.id(), operation_id, project, "en-US", "mixed"),
                            asio::use_future);
  // The lambda is passed uncalled, so co_spawn keeps the closure alive for as long as its
  // coroutine runs.
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        // Waiting for the marker makes sure the cancel meets a running helper; an earlier one
        // would only repeat the cancel-before-start case.
        while (!fs::exists(started)) {
          timer.expires_after(std::chrono::milliseconds(10));
          co_await timer.async_wait(asio::use_awaitable);
        }
        EXPECT_TRUE(cancel_video_captions(service, session.id(), operation_id).has_value());
      },
      asio::detached);
  // Returns once both coroutines have finished, so the future below is already filled.
  io.run();
  auto result = job.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, kNotValidSource);
  EXPECT_EQ(export_names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmora::editor::captions
