/*
 * Runs the caption service in-process against a fake audio source and a recogniser that plays back
 * scripts, so chunking, timing and failures can be tested without media or a model. The service
 * hears a recording in overlapping chunks, gives each word to one chunk, builds cues and writes a
 * result beside the output, answering with a short summary. CaptionRun wires the fakes to a
 * temporary exports folder and reads back what was left there. The last tests call the recognition
 * and chunk functions on their own.
 */
#include "media_exports/chunked_caption_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "media_exports/caption_chunks.h"
#include "media_exports/caption_recognition.h"
#include "support/media_samples.h"
#include "video_edit_models/edit_fixtures.h"

namespace velmora::native::media_exports {
namespace {

namespace fs = std::filesystem;
using native::testing::read_file;
using native::testing::TempFolder;
using native::testing::write_file;
using video_edit_models::VideoEditAudioRole;
namespace fixtures = video_edit_models::testing;

struct Range {
  std::int64_t from, to;
  bool operator==(const Range&) const = default;
};

// Cuts nothing: records the ranges asked for and leaves a small chunk file,
// created as the real one is (never over an existing file).
struct FakeAudio final : CaptionAudio {
  // How many audio tracks the file claims to have; the service compares it with the request's
  // track list, so a test can make the two disagree.
  std::size_t tracks = 1;
  // Mutable because the CaptionAudio methods are const; ranges are kept in call order.
  mutable std::vector<Range> exported;

  std::expected<std::size_t, CaptionAudioError> audio_track_count(const std::string&) const override { return tracks; }
  std::expected<void, CaptionAudioError> export_chunk(const std::string&, std::size_t, std::int64_t from,
                                                      std::int64_t to, const std::string& chunk) const override {
    exported.push_back({from, to});
    // O_EXCL makes an existing path an error, so reusing a chunk name within a run would show up
    // as exportFailed.
    const int fd = ::open(chunk.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return std::unexpected(CaptionAudioError::exportFailed);
    ::close(fd);
    return {};
  }
  std::expected<std::vector<std::int16_t>, CaptionAudioError> speech_samples(const std::string&) const override {
    // The content is irrelevant, as ScriptedRecognizer ignores the samples it is given.
    return std::vector<std::int16_t>(16, 0);
  }
};

// What the recogniser does for one chunk: calls the handler (or never does).
using Script = std::function<void(const SpeechReadingHandler&)>;

// Has nothing to cancel: the script has already run by the time start() returns the task.
struct NoTask final : SpeechRecognitionTask {
  void cancel() override {}
};

// Answers chunk k with scripts[k] (the last script for every later chunk),
// synchronously, from inside start().
struct ScriptedRecognizer final : SpeechRecognizer {
  std::vector<Script> scripts;
  // Serves both as the index of the next script and as the count of chunks heard, which tests read
  // afterwards.
  mutable std::size_t started = 0;

  bool is_available() const override { return true; }
  std::unique_ptr<SpeechRecognitionTask> start(std::vector<std::int16_t>, SpeechReadingHandler handler) const override {
    // With two scripts, calls 0, 1 and 2 use scripts 0, 1 and 1. At least one script must be set,
    // since size() - 1 wraps around for an empty vector.
    const Script& s = scripts[std::min(started++, scripts.size() - 1)];
    s(handler);
    return std::make_unique<NoTask>();
  }
};

// Sends one reading with both flags set, so it is the last and its words count. The segments are
// captured by copy because the script runs long after says() has returned.
Script says(std::vector<SpeechSegment> segments) {
  return [segments](const SpeechReadingHandler& h) { h(SpeechReading{true, true, segments}); };
}
// Silence is still an answer, a last reading without segments, and leads to noSpeech; no answer at
// all and an error both lead to failed.
const Script kSilence = says({});
const Script kNeverAnswers = [](const SpeechReadingHandler&) {};
const Script kErrs = [](const SpeechReadingHandler& h) { h(std::unexpected(SpeechRecognitionError::failed)); };

struct CaptionRun {
  TempFolder root;
  // Uses `root`, so it has to be declared after it.
  std::string exports = root.file("exports");
  std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
  std::shared_ptr<ScriptedRecognizer> recognizer = std::make_shared<ScriptedRecognizer>();
  // Shows how far a run got: zero means it ended before a recogniser was asked for.
  int factory_calls = 0;
  video_edit_models::ValidatedVideoEditExportRequest request;

  CaptionRun(std::int64_t duration_ms, std::vector<Script> scripts) {
    fs::create_directory(exports);
    recognizer->scripts = std::move(scripts);
    request.request.project = fixtures::golden_project();
    request.request.project.source.duration_ms = duration_ms;
    request.request.project.source.audio_tracks = {{0, VideoEditAudioRole::microphone}};
    request.source_url = root.file("recording.mp4");
    // Nothing is written at this path in these tests; its stem names the files beside it,
    // out.captions.json and out.caption-work.
    request.output_url = exports + "/out.mp4";
  }

  // The factory captures `this`, so the service must not outlive its CaptionRun. Scripted answers
  // arrive inside start(), so the 1 ms limit matters only to a script that never gives a last
  // reading or an error.
  ChunkedCaptionService service() {
    return ChunkedCaptionService(
        audio,
        [this](const std::string& language) -> std::shared_ptr<const SpeechRecognizer> {
          ++factory_calls;
          // A null recogniser stands for a language without a model and ends as modelUnavailable.
          return language == "en-US" ? recognizer : nullptr;
        },
        std::chrono::milliseconds(1));
  }

  protocol::NativeResult<core::json::Json> run(const std::string& language = "en-US", const std::string& role = "microphone") {
    return service().transcribe(request, language, role);
  }

  CaptionResultDTO result_file() const {
    const std::string path = exports + "/out.captions.json";
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto json = core::json::parse_strict(read_file(path));
    EXPECT_TRUE(json);
    auto result = CaptionResultDTO::from_json(*json, "");
    EXPECT_TRUE(result);
    return result ? *result : CaptionResultDTO{};
  }

  // Sorted because directory iteration has no fixed order.
  std::vector<std::string> exports_entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(exports)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

core::json::Json summary(CaptionStatus status, std::int64_t cues) { return CaptionSummaryDTO{status, cues}.to_json(); }

TEST(CaptionService, WordsHeardInAnOverlapBelongToOneChunk) {
  // Segment times are seconds from the start of the heard range, which is 49,000 ms for the second
  // chunk. "boundary" is heard twice, at 49,800 to 50,400 both times; its midpoint of 50,100 gives
  // it to the second chunk, and its start is clamped to 50,000. "dropped" lies at 49,300 to
  // 49,700, so its midpoint of 49,500 belongs to the first chunk, which did not hear it.
  CaptionRun s(100000, {says({{10.0, 0.3, "first"}, {49.5, 0.1, "kept"}, {49.8, 0.6, "boundary"}}),
                   says({{0.3, 0.4, "dropped"}, {0.8, 0.6, "boundary"}, {2.5, 0.2, "second"}})});
  ASSERT_EQ(s.run(), summary(CaptionStatus::ready, 4));
  // "kept" and "boundary" are only 400 ms apart, less than the pause that splits a cue, yet stay
  // separate: cues do not run across a chunk boundary.
  EXPECT_EQ(s.result_file(), (CaptionResultDTO{1,
                                               CaptionStatus::ready,
                                               {{10000, 10300, "first"},
                                                {49500, 49600, "kept"},
                                                {50000, 50400, "boundary"},
                                                {51500, 51700, "second"}}}));
  EXPECT_EQ(s.audio->exported, (std::vector<Range>{{0, 51000}, {49000, 100000}}));
  // The work folder and every chunk in it are gone; only the result is new.
  EXPECT_EQ(s.exports_entries(), std::vector<std::string>{"out.captions.json"});
}

TEST(CaptionService, OutcomesThatAreNotFaultsAreStatusesOfAWrittenResult) {
  // Designated initialisers must follow declaration order, so moving a member here means
  // reordering the rows below.
  struct Case {
    const char* name;
    std::int64_t duration_ms;
    std::vector<Script> scripts;
    std::string language = "en-US";
    std::string role = "microphone";
    std::size_t file_tracks = 1;
    CaptionStatus status;
    bool recognizer_made = true;
  };
  // In the first row 60,000 ms makes two chunks, and the second one's time-out discards the cue
  // already found: a result is complete or has no cues. Only the over-long recording ends before
  // the factory is called; the track mismatches still ask for a recogniser once.
  const Case cases[] = {
      {.name = "a time-out in the second chunk drops the first's cues", .duration_ms = 60000,
       .scripts = {says({{1.0, 0.3, "hi"}}), kNeverAnswers}, .status = CaptionStatus::failed},
      {.name = "a recogniser error", .duration_ms = 10000, .scripts = {kErrs}, .status = CaptionStatus::failed},
      {.name = "silence", .duration_ms = 120000, .scripts = {kSilence}, .status = CaptionStatus::noSpeech},
      {.name = "no time to hear", .duration_ms = 0, .scripts = {kSilence}, .status = CaptionStatus::noSpeech},
      {.name = "longer than two hours", .duration_ms = 7200001, .scripts = {kSilence}, .status = CaptionStatus::tooLong,
       .recognizer_made = false},
      {.name = "no model for the language", .duration_ms = 10000, .scripts = {kSilence}, .language = "zh-CN",
       .status = CaptionStatus::modelUnavailable},
      {.name = "no track listed for the role", .duration_ms = 10000, .scripts = {kSilence}, .role = "system",
       .status = CaptionStatus::failed},
      {.name = "track list and file disagree", .duration_ms = 10000, .scripts = {kSilence}, .file_tracks = 2,
       .status = CaptionStatus::failed},
      {.name = "a file without audio", .duration_ms = 10000, .scripts = {kSilence}, .file_tracks = 0,
       .status = CaptionStatus::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptionRun s(c.duration_ms, c.scripts);
    s.audio->tracks = c.file_tracks;
    ASSERT_EQ(s.run(c.language, c.role), summary(c.status, 0));
    EXPECT_EQ(s.result_file(), CaptionResultDTO::ended(c.status));
    EXPECT_EQ(s.factory_calls, c.recognizer_made ? 1 : 0);
    EXPECT_EQ(s.exports_entries(), std::vector<std::string>{"out.captions.json"});
  }
}

TEST(CaptionService, MoreThan2048CuesIsTooLong) {
  // One word every 800 ms: each its own cue, 62 a chunk.
  std::vector<SpeechSegment> words;
  // A word lasts 100 ms and the next starts 800 ms after it did, leaving exactly the 700 ms pause
  // that closes a cue. The last word ends at 48.95 s, inside the 50 s the first chunk keeps.
  for (int i = 0; i < 62; ++i) words.push_back({i * 0.8 + 0.05, 0.1, "w"});
  // 2,000,000 ms make 40 chunks. The first keeps all 62 words; each later one loses two to its
  // lead-in, with midpoints at 49,100 and 49,900 in the second chunk, and keeps 60. After 34
  // chunks that is 62 + 33 * 60 = 2,042 cues, and the 35th brings 2,102.
  CaptionRun s(2000000, {says(words)});
  ASSERT_EQ(s.run(), summary(CaptionStatus::tooLong, 0));
  EXPECT_EQ(s.result_file(), CaptionResultDTO::ended(CaptionStatus::tooLong));
  // The 35th chunk passes the bound; no chunk after it is heard.
  EXPECT_EQ(s.recognizer->started, 35u);
}

TEST(CaptionService, ExistingWorkFolderOrResultIsRefusedUntouched) {
  for (const char* existing : {"out.caption-work", "out.captions.json"}) {
    SCOPED_TRACE(existing);
    CaptionRun s(10000, {says({{1.0, 0.3, "hi"}})});
    const std::string path = s.exports + "/" + existing;
    if (std::string(existing).ends_with("work")) {
      fs::create_directory(path);
      write_file(path + "/keep", "mine");
    } else {
      write_file(path, "mine");
    }
    const auto run = s.run();
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), protocol::NativeFailure{protocol::VideoEditExportError::invalidRequest});
    EXPECT_EQ(read_file(fs::is_directory(path) ? path + "/keep" : path), "mine");
    // The planted item must be the sole entry, so a refusal leaves neither a work folder nor a
    // result of its own.
    EXPECT_EQ(s.exports_entries(), std::vector<std::string>{existing});
    EXPECT_EQ(s.factory_calls, 0);
  }
}

TEST(CaptionService, WordsUnknownToTheCommandLineAreRefused) {
  // Words are matched exactly: "en-us" differs from a known language only in case, and "both" is
  // not a role. Such a call is an error that writes nothing, whereas a known language without a
  // model gets a written result.
  for (const auto& [language, role] : {std::pair{"en-us", "microphone"}, std::pair{"en-US", "both"}}) {
    CaptionRun s(10000, {kSilence});
    const auto run = s.run(language, role);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), protocol::NativeFailure{protocol::VideoEditExportError::invalidRequest});
    EXPECT_TRUE(s.exports_entries().empty());
  }
}

TEST(CaptionRecognition, FirstOfLastReadingErrorAndUnusableBatchDecides) {
  const SpeechReading hello{false, true, {{0.0, 0.4, "Hello"}, {0.5, 0.4, "world"}}};
  const SpeechReading unconfirmed{false, false, {{0.0, 2.0, "Hollow"}}};
  const SpeechReading better{false, true, {{0.45, 0.55, "world,"}}};
  const SpeechReading empty_last{true, false, {}};
  const SpeechReading overlapping{false, true, {{1.0, 0.5, "a"}, {1.4, 0.2, "b"}}};
  const SpeechReading late{true, true, {{5.0, 0.5, "late"}}};
  using Words = std::vector<CaptionCueDTO>;
  struct Case {
    const char* name;
    std::vector<std::expected<SpeechReading, SpeechRecognitionError>> readings;
    // No value means recognition failed; an empty list means it finished and heard no usable word.
    std::optional<Words> words;
  };
  // In the first row "Hello" and "world" arrive, the unconfirmed "Hollow" is ignored, and "world,"
  // at 450 to 1,000 replaces "world" at 500 to 900 but leaves "Hello", which ended at 400. The
  // empty last reading then settles the words, so "late" has no effect. In the unusable batch, "b"
  // starts at 1,400 while "a" runs until 1,500.
  const Case cases[] = {
      {"later readings replace their span; an empty last keeps the words",
       {hello, unconfirmed, better, empty_last, late},
       Words{{0, 400, "Hello"}, {450, 1000, "world,"}}},
      {"an error ends with nothing", {hello, std::unexpected(SpeechRecognitionError::failed), late}, std::nullopt},
      {"an unusable batch ends with nothing", {hello, overlapping, late}, std::nullopt},
      {"unusable segments are skipped", {SpeechReading{true, true, {{60.0, 1.0, "late"}, {1.0, 0.0, "x"}}}}, Words{}},
      {"no last reading: the time-out ends with nothing", {hello, unconfirmed}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRecognizer recognizer;
    // Keeps calling the handler after the outcome is settled, so recognize_chunk has to cope with
    // readings that come too late.
    recognizer.scripts = {[&](const SpeechReadingHandler& h) {
      for (const auto& r : c.readings) h(r);
    }};
    EXPECT_EQ(recognize_chunk({}, recognizer, std::chrono::milliseconds(1)), c.words);
  }
}

TEST(CaptionChunks, ChunksStepBy50sAndHearASecondMoreEachSide) {
  struct Case {
    std::int64_t duration_ms;
    std::vector<CaptionChunk> chunks;
  };
  // The first pair in a chunk is the span whose words it keeps, the second the range it hears.
  // Kept spans meet without gaps, while heard ranges reach 1,000 ms further on each side, held
  // within 0 and the duration: at 50,001 ms the second chunk keeps 1 ms but hears 49,000 to
  // 50,001.
  const Case cases[] = {
      {0, {}},
      {30000, {{0, 30000, 0, 30000}}},
      {50000, {{0, 50000, 0, 50000}}},
      {50001, {{0, 50000, 0, 50001}, {50000, 50001, 49000, 50001}}},
      {120000, {{0, 50000, 0, 51000}, {50000, 100000, 49000, 101000}, {100000, 120000, 99000, 120000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration_ms);
    EXPECT_EQ(caption_chunks(c.duration_ms), c.chunks);
  }
  // 144 steps of 50,000 ms make 7,200,000 ms, the two hours past which the service answers
  // tooLong.
  EXPECT_EQ(caption_chunks(kLongestCaptionedMs).size(), 144u);
}

TEST(CaptionChunks, MidpointDecidesAndTimesAreClampedToTheChunk) {
  const CaptionChunk second{50000, 100000, 49000, 101000};
  const CaptionChunk first{0, 50000, 0, 51000};
  struct Case {
    const char* name;
    CaptionChunk chunk;
    CaptionCueDTO heard;
    std::optional<CaptionCueDTO> kept;
  };
  // Heard times count from the chunk's heard start. In the second chunk, 800 to 1,400 becomes
  // 49,800 to 50,400, with its midpoint at 50,100, so it is kept and starts at 50,000. For 998 to
  // 1,001 integer division gives 999, or 49,999 in the recording, so the word is dropped; rounding
  // up would keep it in both chunks' reckoning. A midpoint of 100,200 lies past the span's end.
  const Case cases[] = {
      {"midpoint 50,100 in the second", second, {800, 1400, "a"}, CaptionCueDTO{50000, 50400, "a"}},
      {"midpoint 50,100 not in the first", first, {49800, 50400, "a"}, std::nullopt},
      {"midpoint 49,900 in the first", first, {49500, 50300, "b"}, CaptionCueDTO{49500, 50000, "b"}},
      {"midpoint 49,900 not in the second", second, {500, 1300, "b"}, std::nullopt},
      {"second chunk's lead-in is dropped", second, {300, 700, "c"}, std::nullopt},
      {"a midpoint of 999.5 counts as 999", second, {998, 1001, "d"}, std::nullopt},
      {"past the chunk's end is dropped", second, {51100, 51300, "e"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto kept = words_in_chunk(c.chunk, {c.heard});
    // One word goes in, so one at most comes out; emptiness is tested first because front() on an
    // empty vector is undefined.
    EXPECT_EQ(kept.empty() ? std::nullopt : std::optional(kept.front()), c.kept);
  }
}

}  // namespace
}  // namespace velmora::native::media_exports
