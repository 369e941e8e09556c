/*
 * Checks how interaction event files are loaded, how events are written back as lines, and how
 * their times move onto the output of a list of clips. The fixture writes text into a temporary
 * folder, and the loader returns either the events or a failure: invalidProject for a file or line
 * it refuses, UnexpectedError for a file that is missing. The timeline tests need no files and
 * pass events and clips straight to map_to_output().
 */
#include "recording/interaction_event_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace velmora::native::recording {
namespace {

namespace fs = std::filesystem;

class InteractionEventFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder = fs::temp_directory_path() / ("velmora-events-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string write(const std::string& name, const std::string& text) {
    const auto path = folder / name;
    // The stream is a temporary, so the file is flushed and closed before the path is returned. It
    // replaces a file of the same name, which lets the table tests reuse one name for their cases.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  fs::path folder;
};

TEST_F(InteractionEventFileTest, ReadsEveryLineInFileOrder) {
  const auto path = write("interaction-events.jsonl",
                          "{\"kind\":\"cursor\",\"timestampMs\":3,\"x\":0.1,\"y\":0.2}\n\n"
                          "{\"kind\":\"shortcut\",\"timestampMs\":5,\"keys\":[\"Command\",\"C\"]}\n");
  // The empty line between the two events gives neither an event nor an error. Members that a line
  // leaves out come back as std::nullopt.
  const auto events = blocking::load_interaction_events(path);
  ASSERT_TRUE(events.has_value());
  EXPECT_EQ(*events, (std::vector<InteractionEventDTO>{
                         {InteractionCursorEvent{3, 0.1, 0.2, std::nullopt, std::nullopt}},
                         {InteractionShortcutEvent{5, {"Command", "C"}}},
                     }));
}

TEST_F(InteractionEventFileTest, RefusesWhatIsNoPlainFileOfBoundedSize) {
  const auto real = write("real.jsonl", "");
  // The link points to a file that loads by itself, as checked further down, so the link is the
  // reason for the refusal.
  fs::create_symlink(real, folder / "link.jsonl");
  fs::create_directory(folder / "dir.jsonl");
  const auto big = write("big.jsonl", "");
  fs::resize_file(big, kLargestInteractionFile + 1);
  const std::string refused[] = {(folder / "link.jsonl").string(), (folder / "dir.jsonl").string(), big};
  for (const auto& path : refused) {
    SCOPED_TRACE(path);
    const auto events = blocking::load_interaction_events(path);
    ASSERT_FALSE(events.has_value());
    EXPECT_EQ(events.error(), protocol::NativeFailure{protocol::VideoEditExportError::invalidProject});
  }
  EXPECT_EQ(blocking::load_interaction_events(real)->size(), 0u);
  const auto missing = blocking::load_interaction_events((folder / "missing.jsonl").string());
  ASSERT_FALSE(missing.has_value());
  // A missing file is a different kind of failure from a refused one, and callers can tell them
  // apart.
  EXPECT_TRUE(std::holds_alternative<protocol::UnexpectedError>(missing.error()));
}

TEST_F(InteractionEventFileTest, ALineThatDoesNotDecodeRefusesTheProject) {
  // In turn: a known kind without its time and position, text that is no JSON, and well-formed
  // JSON of an unknown kind.
  const std::string bad[] = {"{\"kind\":\"cursor\"}\n", "not json\n", "{\"kind\":\"wave\",\"timestampMs\":1}\n"};
  for (const auto& text : bad) {
    SCOPED_TRACE(text);
    const auto events = blocking::load_interaction_events(write("bad.jsonl", text));
    ASSERT_FALSE(events.has_value());
    EXPECT_EQ(events.error(), protocol::NativeFailure{protocol::VideoEditExportError::invalidProject});
  }
}

// A cursor line of exactly `bytes` bytes, line feed included, padded with a
// member the reader ignores.
std::string cursor_line(std::size_t bytes, std::int64_t t = 0) {
  std::string line = "{\"kind\":\"cursor\",\"timestampMs\":" + std::to_string(t) + ",\"x\":0.5,\"y\":0.5,\"pad\":\"\"}\n";
  // The last three characters are the closing quote, the brace and the line feed, so the padding
  // lands inside the empty string of "pad". `bytes` must not be less than the bare line's length,
  // as the unsigned difference would wrap around.
  line.insert(line.size() - 3, bytes - line.size(), 'p');
  return line;
}

std::string repeated(const std::string& line, std::size_t times) {
  std::string text;
  // Reserving once spares the regrowth and copying of a text that reaches many megabytes.
  text.reserve(line.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += line;
  return text;
}

TEST_F(InteractionEventFileTest, HoldsTheLimitsOfLinesCountAndSize) {
  const std::string short_line = "{\"kind\":\"cursor\",\"timestampMs\":1,\"x\":0,\"y\":0}\n";
  // One file at all three limits, so the lines are decoded once: 400,000
  // lines, one of them 2,048 bytes long, 33,554,432 bytes in all. Blank lines,
  // which are skipped undecoded, make up the size; they come first, so a read
  // cut short loses events.
  std::string at_limits = cursor_line(2049) + repeated(short_line, 399'999);
  // A short line has 46 bytes with its line feed, so the events take 2,049 + 399,999 × 46 =
  // 18,402,003 bytes and 15,152,429 line feeds go in front. That many blank lines still load, so
  // they do not count towards the 400,000.
  at_limits.insert(0, kLargestInteractionFile - at_limits.size(), '\n');
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::size_t> events;  // none: refused
  };
  const Case cases[] = {
      {"400,000 lines, one of 2,048 bytes, 33,554,432 bytes", at_limits, 400'000},
      {"line of 2,049 bytes", cursor_line(2050), std::nullopt},
      {"400,001 lines", repeated(short_line, 400'001), std::nullopt},
      {"33,554,433 bytes", at_limits + "\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto events = blocking::load_interaction_events(write("limits.jsonl", c.text));
    if (c.events) {
      ASSERT_TRUE(events.has_value());
      EXPECT_EQ(events->size(), *c.events);
    } else {
      ASSERT_FALSE(events.has_value());
      EXPECT_EQ(events.error(), protocol::NativeFailure{protocol::VideoEditExportError::invalidProject});
    }
  }
}

// Text after the last line feed is dropped without an error, as a line cut off in the middle of a
// write would be: a lone cursor line without its line feed gives 0 events, and two whole lines
// followed by a fragment give 2. A whole line that is wrong refuses the entire file instead.
TEST_F(InteractionEventFileTest, KeepsOnlyCompleteValidLinesInTimeOrder) {
  const std::string cursor = R"({"kind":"cursor","timestampMs":4,"x":1,"y":0})";
  struct Case {
    std::string text;
    std::optional<std::size_t> events;  // none: refused
  };
  // The refused rows each break one rule: Shift alone is not enough for a letter, while Escape
  // needs no modifier; "Alt" is not accepted; times may not go back, as from 4 to 3, nor be
  // negative; x and y stay within 0 and 1, both included; a click needs its button. A line holding
  // one space is not blank and fails to decode.
  const Case cases[] = {
      {"", 0},
      {cursor, 0},
      {cursor + "\n\n" + cursor + "\n" + "{\"kind\":", 2},
      {R"({"kind":"shortcut","timestampMs":5,"keys":["Command","Shift","A"]})" "\n", 1},
      {R"({"kind":"shortcut","timestampMs":5,"keys":["Escape"]})" "\n", 1},
      {R"({"kind":"shortcut","timestampMs":5,"keys":["Shift","A"]})" "\n", std::nullopt},
      {R"({"kind":"shortcut","timestampMs":5,"keys":["Alt","A"]})" "\n", std::nullopt},
      {R"({"kind":"shortcut","timestampMs":5,"keys":["Command","\/"]})" "\n", 1},
      {cursor + "\n" + R"({"kind":"click","timestampMs":3,"x":0,"y":0,"button":"left"})" "\n", std::nullopt},
      {R"({"kind":"cursor","timestampMs":-1,"x":0,"y":0})" "\n", std::nullopt},
      {R"({"kind":"cursor","timestampMs":1,"x":1.0000001,"y":0})" "\n", std::nullopt},
      {R"({"kind":"cursor","timestampMs":1,"x":0,"y":-0.0001})" "\n", std::nullopt},
      {R"({"kind":"click","timestampMs":1,"x":0,"y":0})" "\n", std::nullopt},
      {" \n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto events = blocking::load_interaction_events(write("lines.jsonl", c.text));
    if (c.events) {
      ASSERT_TRUE(events.has_value());
      EXPECT_EQ(events->size(), *c.events);
    } else {
      ASSERT_FALSE(events.has_value());
      EXPECT_EQ(events.error(), protocol::NativeFailure{protocol::VideoEditExportError::invalidProject});
    }
  }
}

TEST_F(InteractionEventFileTest, ReadsTheSharedSampleAndWritesItsLinesBack) {
  const std::string path = std::string(VELMORA_FIXTURE_DIR) + "/wire/recording/interaction-events.jsonl";
  const auto events = blocking::load_interaction_events(path);
  ASSERT_TRUE(events.has_value());
  // Three of the four events are compared by value below; the fourth is covered by writing it
  // back.
  ASSERT_EQ(events->size(), 4u);
  EXPECT_EQ((*events)[0], (InteractionEventDTO{InteractionCursorEvent{0, 0.25, 0.5, InteractionCoordinateSpace::captureTopLeft,
                                                                      InteractionCursorRendering::source}}));
  EXPECT_EQ((*events)[1], (InteractionEventDTO{InteractionClickEvent{40, 1, 0, InteractionMouseButton::right,
                                                                     InteractionCoordinateSpace::captureTopLeft}}));
  EXPECT_EQ((*events)[2], (InteractionEventDTO{InteractionShortcutEvent{40, {"Control", "Shift", "4"}}}));
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string written;
  // Nothing is added between the lines, so line() has to supply the line feed itself. The result
  // must equal the sample byte for byte, which also holds the order of members and the form of
  // numbers.
  for (const auto& e : *events) written += InteractionEventFile::line(e);
  EXPECT_EQ(written, text);
}

TEST(InteractionEventTimeline, RetimesEventsOntoTheClipsOutput) {
  const auto at = [](std::int64_t t) {
    return InteractionEventDTO{InteractionCursorEvent{t, 0.5, 0.5, std::nullopt, std::nullopt}};
  };
  video_edit_models::VideoEditClipDTO fast, plain;
  fast.source_start_ms = 1000;  // 1,000 ms at double speed: output [0, 500)
  fast.source_end_ms = 2000;
  fast.rate = 2;
  plain.source_start_ms = 0;  // then 500 ms: output [500, 1000)
  plain.source_end_ms = 500;
  // A clip takes its start but not its end: 500 and 2000 are dropped, and 999 lies in neither
  // clip. 1001 becomes 0.5 and rounds to 1. The events at 0 and 499 come first here but land at
  // 500 and 999, because the result follows the order of the clips.
  const std::vector events{at(0), at(499), at(500), at(999), at(1000), at(1001), at(1999), at(2000)};
  const std::vector clips{fast, plain};
  std::vector<std::int64_t> times;
  for (const auto& e : map_to_output(events, clips)) times.push_back(e.timestamp_ms());
  // 1999 scales to 499.5, rounds to 500 and is held at the clip's last millisecond.
  EXPECT_EQ(times, (std::vector<std::int64_t>{0, 1, 499, 500, 999}));
}

TEST(InteractionEventTimeline, ScalesRoundsAndDropsAsTheClipsSay) {
  const auto clip = [](std::int64_t start, std::int64_t end, double rate) {
    video_edit_models::VideoEditClipDTO c;
    c.source_start_ms = start;
    c.source_end_ms = end;
    c.rate = rate;
    return c;
  };
  struct Case {
    const char* name;
    std::vector<video_edit_models::VideoEditClipDTO> clips;
    std::vector<std::int64_t> source;
    std::vector<std::int64_t> output;
  };
  // Output time is the clip's start in the output plus (source - clip start) / rate. At double
  // speed 3000 gives (3000 - 1000) / 2 = 1000. With the cut, 1500 falls in the gap and is dropped,
  // while 2500 gives 1000 + 500 = 1500. The two short cases show that a clip's length is rounded
  // before the next clip is placed after it.
  const Case cases[] = {
      {"no clips", {}, {0, 10}, {}},
      {"one clip at double speed", {clip(1000, 5000, 2)}, {999, 3000, 5000}, {1000}},
      {"two clips with a cut between", {clip(0, 1000, 1), clip(2000, 3000, 1)}, {500, 1500, 2500}, {500, 1500}},
      // 1.25 ms rounds to 1; offsets 0.5 and 1.0 round to 1 and are held at 0.
      {"held inside a short clip", {clip(0, 5, 4), clip(5, 6, 1)}, {2, 4, 5}, {0, 0, 1}},
      // 2.5 ms rounds away from zero to 3.
      {"half away from zero", {clip(0, 5, 2), clip(5, 6, 1)}, {5}, {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<InteractionEventDTO> events;
    // Shortcut events here, cursor events in the test above: the retiming does not depend on the
    // kind.
    for (auto t : c.source) events.push_back({InteractionShortcutEvent{t, {"F1"}}});
    std::vector<std::int64_t> times;
    for (const auto& e : map_to_output(events, c.clips)) times.push_back(e.timestamp_ms());
    EXPECT_EQ(times, c.output);
  }
}

}  // namespace
}  // namespace velmora::native::recording
