/*
 * Checks how the interaction log of a recorded session is read: JSON lines go in, and either the
 * whole list of events or a single error comes out. The tests write the log into a persisted
 * session, load it through the session's store and compare the result as JSON. Positions come out
 * measured from the top left. The rules for shortcut keys are also tested directly, without a
 * file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/commands/video_editor_service.h"
#include "editor_completed_session.h"
#include "editor_test_support.h"

namespace velmora::editor::interactions {
namespace {

using testing::CompletedSession;

struct EventsFixture : ::testing::Test {
  // A failed assertion here skips the test body, so no test runs on a session that was not saved.
  void SetUp() override { ASSERT_TRUE(session.persist()); }  // recorded duration 10,000 ms

  std::filesystem::path file() const { return session.folder() / "interaction-events.jsonl"; }
  // Opening the stream empties the file, so each write replaces the log of the case before.
  void write(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
  auto load() const { return commands::blocking::load_interactions(session.store(), session.id()); }

  CompletedSession session;
};

// A log that is not there gives the first message. One that is there but refused gives the second,
// whichever rule it breaks.
const char* kUnavailable = "Interaction event data is unavailable.";
const char* kInvalid = "Interaction event data is invalid or could not be read.";

// `extra` goes in unchanged before the closing brace, so it has to start with a comma.
// std::to_string writes six decimals, enough to keep -0.0001 below zero.
std::string click(std::uint64_t at, double y, const char* extra = "") {
  return "{\"kind\":\"click\",\"timestampMs\":" + std::to_string(at) + ",\"x\":0.5,\"y\":" + std::to_string(y) +
         ",\"button\":\"left\"" + extra + "}\n";
}

std::string shortcut(const std::string& keys) { return "{\"kind\":\"shortcut\",\"timestampMs\":5,\"keys\":" + keys + "}\n"; }

TEST_F(EventsFixture, ReadsTheFileIntoTopLeftEvents) {
  // Without a coordinate space y counts from the bottom and is flipped: 0.25 becomes 0.75, while
  // the same value marked captureTopLeft stays. The blank line and the unknown member are skipped.
  // 11,500 ms is the last time allowed, 10,000 plus 1,500. The final line, at 11,501, would spoil
  // the file if it ended in a newline.
  write("{\"timestampMs\":0,\"x\":1.0,\"y\":0.0,\"kind\":\"cursor\",\"cursorRendering\":\"source\",\"extra\":[1]}\n"
        "\n" +
        click(100, 0.25) + click(100, 0.25, ",\"coordinateSpace\":\"captureTopLeft\"") +
        "{\"kind\":\"shortcut\",\"timestampMs\":11500,\"keys\":[\"Command\",\"C\"]}\n"
        "{\"kind\":\"cursor\",\"timestampMs\":11501,\"x\":0.1,\"y\":0.1}");  // unterminated: ignored
  auto events = load();
  ASSERT_TRUE(events.has_value()) << events.error().message;
  EXPECT_EQ(to_json(*events), testing::parse(R"([
    {"kind":"cursor","timestampMs":0,"x":1.0,"y":1.0,"coordinateSpace":"captureTopLeft","cursorRendering":"source"},
    {"kind":"click","timestampMs":100,"x":0.5,"y":0.75,"button":"left","coordinateSpace":"captureTopLeft"},
    {"kind":"click","timestampMs":100,"x":0.5,"y":0.25,"button":"left","coordinateSpace":"captureTopLeft"},
    {"kind":"shortcut","timestampMs":11500,"keys":["Command","C"]}
  ])"));
}

TEST_F(EventsFixture, OneBadLineSpoilsTheFile) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The first case opens with a good line, which shows that events already read are dropped too.
  // Going back by 1 ms is enough, while equal times are accepted in the test above.
  const Case cases[] = {
      {"time going back", click(200, 0.5) + click(199, 0.5)},
      {"past duration + 1.5 s", click(11'501, 0.5)},
      {"x outside 0..1", "{\"kind\":\"click\",\"timestampMs\":1,\"x\":1.0001,\"y\":0.5,\"button\":\"left\"}\n"},
      {"y below 0", click(1, -0.0001)},
      {"unknown button", "{\"kind\":\"click\",\"timestampMs\":1,\"x\":0.5,\"y\":0.5,\"button\":\"middle\"}\n"},
      {"unknown kind", "{\"kind\":\"scroll\",\"timestampMs\":1,\"x\":0.5,\"y\":0.5}\n"},
      {"repeated member", "{\"kind\":\"cursor\",\"timestampMs\":1,\"x\":0.5,\"x\":0.5,\"y\":0.5}\n"},
      {"unknown coordinate space", click(1, 0.5, ",\"coordinateSpace\":\"captureBottomLeft\"")},
      {"fractional time", "{\"kind\":\"cursor\",\"timestampMs\":1.5,\"x\":0.5,\"y\":0.5}\n"},
      {"not JSON", "{\"kind\":\n"},
      {"line over 2,048 bytes", "{\"kind\":\"cursor\",\"timestampMs\":1,\"x\":0.5,\"y\":0.5,\"pad\":\"" +
                                    std::string(2'048, 'a') + "\"}\n"},
      {"character without modifier", shortcut(R"(["C"])")},
      {"Shift alone with a character", shortcut(R"(["Shift","C"])")},
      {"modifier twice", shortcut(R"(["Command","Command","C"])")},
      {"unknown modifier", shortcut(R"(["Hyper","C"])")},
      {"lower-case key", shortcut(R"(["Command","c"])")},
      {"F21", shortcut(R"(["Command","F21"])")},
      {"no keys", shortcut("[]")},
      {"six names", shortcut(R"(["Shift","Option","Control","Command","Shift","C"])")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.text);
    auto events = load();
    ASSERT_FALSE(events.has_value());
    EXPECT_EQ(events.error().message, kInvalid);
  }
}

TEST_F(EventsFixture, LineOfExactlyTheLimitIsRead) {
  std::string line = "{\"kind\":\"cursor\",\"timestampMs\":1,\"x\":0.5,\"y\":0.5,\"pad\":\"\"}";
  // size() - 2 is the place between the two quotes of the empty "pad" value. Filling it with the
  // missing number of characters brings the line to the limit and keeps it valid JSON.
  line.insert(line.size() - 2, std::string(kLineLimitBytes - line.size(), 'a'));
  ASSERT_EQ(line.size(), kLineLimitBytes);
  // The newline comes on top of the limit, so the terminator is not counted as part of the line.
  write(line + "\n");
  auto events = load();
  ASSERT_TRUE(events.has_value());
  EXPECT_EQ(events->size(), 1u);
}

TEST_F(EventsFixture, MissingFileLinkAndUnfinishedRecording) {
  auto missing = load();
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, kUnavailable);

  const auto elsewhere = session.folder() / "elsewhere.jsonl";
  // The link's target holds a valid event, so the refusal is due to the link and not to the
  // content.
  std::ofstream(elsewhere) << click(1, 0.5);
  std::filesystem::create_symlink(elsewhere, file());
  auto linked = load();
  ASSERT_FALSE(linked.has_value());
  EXPECT_EQ(linked.error().message, kInvalid);

  // The link is still in place and would give the message above. Getting the other message shows
  // that the recording's state is checked before the log is read.
  std::filesystem::remove(session.folder() / "manifest.json");
  auto unfinished = load();
  ASSERT_FALSE(unfinished.has_value());
  EXPECT_EQ(unfinished.error().message, "Only a completed local recording can be edited.");
}

TEST_F(EventsFixture, ReadsTheHelpersSampleFile) {
  std::filesystem::copy_file(std::string(VELMORA_FIXTURE_DIR) + "/wire/recording/interaction-events.jsonl", file(),
                             std::filesystem::copy_options::overwrite_existing);
  auto events = load();
  ASSERT_TRUE(events.has_value()) << events.error().message;
  // The click and the first shortcut share 40 ms, which counts as being in order.
  EXPECT_EQ(to_json(*events), testing::parse(R"([
    {"kind":"cursor","timestampMs":0,"x":0.25,"y":0.5,"coordinateSpace":"captureTopLeft","cursorRendering":"source"},
    {"kind":"click","timestampMs":40,"x":1,"y":0,"button":"right","coordinateSpace":"captureTopLeft"},
    {"kind":"shortcut","timestampMs":40,"keys":["Control","Shift","4"]},
    {"kind":"shortcut","timestampMs":1200,"keys":["Command","/"]}
  ])"));
}

TEST(EditorShortcutKeys, AcceptedCombinations) {
  // Tab and F12 need no modifier, and Shift is enough for F5, although Shift alone does not do for
  // a character. "F+07" shows that a sign and a leading zero are tolerated in the number after the
  // F.
  const std::vector<std::string> accepted[] = {
      {"Command", "C"}, {"Control", "Option", "Shift", "Page Up"}, {"Tab"}, {"F12"}, {"Shift", "F5"},
      {"Control", "`"}, {"F+07"},
  };
  for (const auto& keys : accepted) {
    SCOPED_TRACE(keys.back());
    EXPECT_TRUE(shortcut_keys_are_valid(keys));
  }
  // F0 and F21 are out of range, "F" and "F+" have no digits, and "F1x" has text after its number.
  for (const char* key : {"F0", "F21", "F", "F+", "F1x", "Insert"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(is_navigation_or_function(key));
  }
}

}  // namespace
}  // namespace velmora::editor::interactions
