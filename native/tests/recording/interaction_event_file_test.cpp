#include "recording/interaction_event_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace velmora::native::recording {
namespace {

namespace fs = std::filesystem;

class InteractionEventFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("velmora-events-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string write(const std::string& name, const std::string& text) {
    const auto path = folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  fs::path folder;
};

TEST_F(InteractionEventFileTest, ReadsEveryLineInFileOrder) {
  const auto path = write("interaction-events.jsonl",
                          "{\"kind\":\"cursor\",\"timestampMs\":5,\"x\":0.1,\"y\":0.2}\n\n"
                          "{\"kind\":\"shortcut\",\"timestampMs\":3,\"keys\":[\"Command\",\"C\"]}\n");
  const auto events = blocking::load_interaction_events(path);
  ASSERT_TRUE(events.has_value());
  EXPECT_EQ(*events, (std::vector<InteractionEventDTO>{
                         {InteractionCursorEvent{5, 0.1, 0.2, std::nullopt, std::nullopt}},
                         {InteractionShortcutEvent{3, {"Command", "C"}}},
                     }));
}

TEST_F(InteractionEventFileTest, RefusesWhatIsNoPlainFileOfBoundedSize) {
  const auto real = write("real.jsonl", "");
  fs::create_symlink(real, folder / "link.jsonl");
  fs::create_directory(folder / "dir.jsonl");
  const auto big = write("big.jsonl", "");
  fs::resize_file(big, kLargestInteractionFile + 1);
  const std::string refused[] = {(folder / "link.jsonl").string(), (folder / "dir.jsonl").string(), big,
                                 (folder / "missing.jsonl").string()};
  for (const auto& path : refused) {
    SCOPED_TRACE(path);
    const auto events = blocking::load_interaction_events(path);
    ASSERT_FALSE(events.has_value());
    EXPECT_EQ(events.error(), cli::NativeFailure{video_edit::VideoEditExportError::invalidProject});
  }
  EXPECT_EQ(blocking::load_interaction_events(real)->size(), 0u);
}

TEST_F(InteractionEventFileTest, ALineThatDoesNotDecodeIsAnError) {
  const std::string bad[] = {"{\"kind\":\"cursor\"}\n", "not json\n", "{\"kind\":\"wave\",\"timestampMs\":1}\n"};
  for (const auto& text : bad) {
    SCOPED_TRACE(text);
    const auto events = blocking::load_interaction_events(write("bad.jsonl", text));
    ASSERT_FALSE(events.has_value());
    EXPECT_TRUE(std::holds_alternative<cli::UnexpectedError>(events.error()));
  }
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
  const std::vector events{at(0), at(499), at(500), at(999), at(1000), at(1001), at(1999), at(2000)};
  const std::vector clips{fast, plain};
  std::vector<std::int64_t> times;
  for (const auto& e : map_to_output(events, clips)) times.push_back(e.timestamp_ms());
  // 1999 scales to 499.5, rounds to 500 and is held at the clip's last millisecond.
  EXPECT_EQ(times, (std::vector<std::int64_t>{0, 1, 499, 500, 999}));
}

}  // namespace
}  // namespace velmora::native::recording
