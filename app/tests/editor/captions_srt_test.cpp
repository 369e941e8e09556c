/*
 * Checks captions from their text rules, through the JSON result and its validity against a
 * source's length, to the SRT text and the file it is saved in. Reading and validity are separate
 * steps: from_json refuses the wrong shape, while valid judges version, order, limits and whether
 * status and cues agree. The SRT tests start from text overlays in a project, where the id decides
 * whether an overlay counts as a caption. The file tests use a temporary folder of their own and
 * also check that refusals leave nothing in it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/json.h"
#include "core/uuid.h"
#include "editor/captions/caption_records.h"
#include "editor/captions/srt_export.h"
#include "editor_test_support.h"

namespace velmora::editor::captions {
namespace {

namespace fs = std::filesystem;
using types::VideoEditEffect;
using Text = types::effects::Text;

// Fixes position, colours and scale, so that cases differ only in what the export is tested on:
// id, times and text.
VideoEditEffect text_effect(std::string id, std::uint64_t start, std::uint64_t end, std::string text) {
  Text t;
  t.id = std::move(id);
  t.start_ms = start;
  t.end_ms = end;
  t.rect = {0.1, 0.8, 0.8, 0.1};
  t.text = std::move(text);
  t.color = "#FFFFFFFF";
  t.background_color = "#00000080";
  t.font_scale = 1;
  return VideoEditEffect{std::move(t)};
}

types::VideoEditProject with_overlays(std::vector<VideoEditEffect> overlays) {
  auto p = testing::minimal_project();
  p.overlays = std::move(overlays);
  return p;
}

// Counts units and not bytes, so a unit may be a character of several bytes.
std::string repeated(std::string_view unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

TEST(CaptionText, ValidTextRules) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The limit is 200 characters, not bytes: 200 of "字" take 600 bytes in UTF-8 and still pass.
  // Spaces count towards the limit, so two spaces and 198 letters just fit. A line break is
  // allowed where a tab or a bell is not, but text made only of spaces and line breaks is refused,
  // as is the lone byte 0xFF, which is not UTF-8.
  const Case cases[] = {
      {"Hello", true},
      {repeated("a", 200), true},
      {repeated("字", 200), true},
      {repeated("a", 201), false},
      {"  " + repeated("a", 198), true},
      {" " + repeated("a", 200), false},  // counted untrimmed
      {"two\nlines", true},
      {"tab\there", false},
      {"   ", false},
      {"\n \n", false},
      {"", false},
      {"bell\x07", false},
      {"c1 \xc2\x85", false},  // U+0085
      {"\xff", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(valid_text(c.text), c.valid);
  }
}

TEST(CaptionResult, ReadsTheSharedSampleAndRefusesStrangers) {
  auto sample = core::json::parse_strict(testing::fixture("wire/captions/result.json"));
  ASSERT_TRUE(sample.has_value());
  auto result = CaptionResult::from_json(*sample, "");
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->status, CaptionStatus::ready);
  ASSERT_EQ(result->cues.size(), 3u);
  EXPECT_EQ(result->cues[2], (CaptionCue{5140, 5450, "dog"}));
  // The last cue ends at 5450 ms, so this is the shortest source the sample can belong to.
  EXPECT_TRUE(valid(*result, 5450));
  // Writing must reproduce the sample byte for byte, including key order and spacing. The writer
  // adds no final line break, while the sample file ends in one.
  EXPECT_EQ(core::json::write(result->to_json()).value() + "\n", testing::fixture("wire/captions/result.json"));

  // All of these parse as JSON, so it is from_json that refuses them. Unknown keys are refused
  // both at the top level and inside a cue, a missing key is not defaulted, and the status name is
  // case-sensitive.
  const char* refused[] = {
      R"({"schemaVersion":1,"status":"ready","cues":[],"extra":1})",
      R"({"schemaVersion":1,"status":"ready"})",
      R"({"schemaVersion":256,"status":"ready","cues":[]})",
      R"({"schemaVersion":1,"status":"Ready","cues":[]})",
      R"({"schemaVersion":1,"status":"ready","cues":[{"startMs":-1,"endMs":5,"text":"a"}]})",
      R"({"schemaVersion":1,"status":"ready","cues":[{"startMs":0,"endMs":5,"text":"a","lang":"en"}]})",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    auto value = core::json::parse_strict(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_FALSE(CaptionResult::from_json(*value, "").has_value());
  }
}

TEST(CaptionResult, ValidityAgainstTheSourceDuration) {
  using S = CaptionStatus;
  struct Case {
    const char* name;
    CaptionResult result;
    bool valid;
  };
  // An end is exclusive towards the next cue, so 0-500 and 500-1000 may touch, but inclusive
  // towards the source, so a cue may end at exactly 10,000 ms. Status and cues must agree both
  // ways: ready needs at least one cue and no speech allows none.
  const Case cases[] = {
      {"touching cues", {1, S::ready, {{0, 500, "a"}, {500, 1000, "b"}}}, true},
      {"overlap by one millisecond", {1, S::ready, {{0, 501, "a"}, {500, 1000, "b"}}}, false},
      {"ends at the limit", {1, S::ready, {{0, 10'000, "a"}}}, true},
      {"ends past the limit", {1, S::ready, {{0, 10'001, "a"}}}, false},
      {"empty cue", {1, S::ready, {{500, 500, "a"}}}, false},
      {"no speech without cues", {1, S::no_speech, {}}, true},
      {"no speech with a cue", {1, S::no_speech, {{0, 500, "a"}}}, false},
      {"ready without cues", {1, S::ready, {}}, false},
      {"blank text", {1, S::ready, {{0, 500, "  "}}}, false},
      {"other version", {2, S::no_speech, {}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(valid(c.result, 10'000), c.valid);
  }
}

TEST(Srt, TimesAndText) {
  EXPECT_EQ(srt_time(0), "00:00:00,000");
  // 3,600,000 + 120,000 + 3,000 + 4 ms gives one hour, two minutes, three seconds and four
  // milliseconds.
  EXPECT_EQ(srt_time(3'723'004), "01:02:03,004");
  // Hours grow to three digits at 100 and do not wrap.
  EXPECT_EQ(srt_time(360'000'000), "100:00:00,000");

  struct Case {
    const char* name;
    std::vector<VideoEditEffect> overlays;
    std::optional<std::string> srt;
  };
  // A blank line ends a cue in SRT, so the empty line inside "Hello" and "world" has to be
  // dropped. Cues are numbered from 1 in order of start, whatever their order among the overlays.
  // The title spans the first cue without counting as an overlap, because overlays that are not
  // captions are left out; captions in two languages do share one timeline, so a start at 1999
  // against an end at 2000 refuses the whole export.
  const Case cases[] = {
      {"one cue, lines trimmed", {text_effect("caption-en-1", 0, 1500, "Hello\n\n  world")},
       "1\n00:00:00,000 --> 00:00:01,500\nHello\nworld\n\n"},
      {"sorted by start, other text effects left out",
       {text_effect("caption-zh-2", 2000, 3000, "二"), text_effect("title", 0, 9000, "Title"),
        text_effect("caption-en-1", 0, 2000, "one")},
       "1\n00:00:00,000 --> 00:00:02,000\none\n\n2\n00:00:02,000 --> 00:00:03,000\n二\n\n"},
      {"no captions", {text_effect("caption-", 0, 1000, "short prefix")}, std::nullopt},
      {"English and Chinese overlapping",
       {text_effect("caption-en-1", 0, 2000, "one"), text_effect("caption-zh-1", 1999, 3000, "一")}, std::nullopt},
      {"repeated id", {text_effect("caption-en-1", 0, 1000, "a"), text_effect("caption-en-1", 1000, 2000, "b")},
       std::nullopt},
      {"text with a tab", {text_effect("caption-en-1", 0, 1000, "a\tb")}, std::nullopt},
      {"text of 201 characters", {text_effect("caption-en-1", 0, 1000, repeated("a", 201))}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(srt_of(with_overlays(c.overlays)), c.srt);
  }
}

struct SrtFileFixture : ::testing::Test {
  SrtFileFixture() { fs::create_directories(folder); }
  // The error code keeps a failed removal from throwing out of the destructor.
  ~SrtFileFixture() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::ranges::sort(out);
    return out;
  }
  fs::path folder = fs::temp_directory_path() / ("velmora-srt-" + core::Uuid::v4().to_string());
  types::VideoEditProject project = with_overlays({text_effect("caption-en-1", 0, 1500, "Hello")});
};

TEST_F(SrtFileFixture, WritesOrReplacesARegularFileOnly) {
  const fs::path upper = folder / "captions.SRT";
  // An existing file checks two things at once: its content is replaced, and the upper-case
  // extension is accepted.
  std::ofstream(upper) << "old";
  ASSERT_TRUE(blocking::save_srt(project, upper).has_value());
  EXPECT_EQ(testing::read_text(upper), "1\n00:00:00,000 --> 00:00:01,500\nHello\n\n");
  struct stat st {};
  ASSERT_EQ(::stat(upper.c_str(), &st), 0);
  // Only the owner may read or write the result, even where it takes the place of a file made with
  // the default mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  fs::create_directory(folder / "dir.srt");
  // The link leads to a destination that was accepted above, so it is refused for being a link;
  // the last check shows that its target was not written through it.
  fs::create_symlink(upper, folder / "link.srt");
  // The last path would end up directly in the folder, yet its ".." step is enough for a refusal.
  const fs::path refused[] = {folder / "dir.srt", folder / "link.srt", folder / "captions.txt",
                              "relative.srt", folder / "missing" / "a.srt", folder / "dir.srt" / ".." / "b.srt"};
  for (const auto& destination : refused) {
    SCOPED_TRACE(destination);
    auto saved = blocking::save_srt(project, destination);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message, "The recording is not a valid video editing source.");
  }
  // With no captions there is no SRT text, and no empty file is created either.
  auto empty = blocking::save_srt(with_overlays({}), folder / "none.srt");
  EXPECT_FALSE(empty.has_value());
  // No temporary file is left behind by any refusal.
  EXPECT_EQ(names(), (std::vector<std::string>{"captions.SRT", "dir.srt", "link.srt"}));
  EXPECT_EQ(testing::read_text(upper), "1\n00:00:00,000 --> 00:00:01,500\nHello\n\n");
}

}  // namespace
}  // namespace velmora::editor::captions
