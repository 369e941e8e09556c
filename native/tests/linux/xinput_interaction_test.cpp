// The interaction recorder on a private Xvfb, driven by xdotool as a user would
// drive it: the raw-event monitor, the pointer poll and the key tracking
// together.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "recording/interaction_event_file.h"
#include "recording/interaction_event_recorder.h"
#include "support/spawned.h"
#include "support/xvfb.h"

namespace velmora::native::recording {
namespace {

namespace fs = std::filesystem;
using testing::output_of;
using testing::Xvfb;

// Runs the recorder inside the test process against a private Xvfb and reads back the event file
// it writes. The recorder's options name no display, so SetUp points the process's own DISPLAY at
// the private screen before the recorder is created. xdotool then supplies the input from outside,
// and the test compares the stored events and the shortcut updates with it.
class XInputRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb.running()) GTEST_SKIP() << "Xvfb is not installed";
    if (const char* display = std::getenv("DISPLAY")) saved_display = display;
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    // The process id keeps test processes running side by side apart; clearing the folder first
    // removes what an earlier process with the same id may have left.
    folder = fs::temp_directory_path() / ("velmora-xinput-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    if (saved_display)
      setenv("DISPLAY", saved_display->c_str(), 1);
    else
      unsetenv("DISPLAY");
    if (!folder.empty()) fs::remove_all(folder);
  }

  // Loads the file anew on each call, so it serves both while recording and after finish. A failed
  // load is reported and yields an empty list, because a function that returns a value cannot use
  // ASSERT.
  std::vector<InteractionEventDTO> events() const {
    auto loaded = blocking::load_interaction_events((folder / InteractionEventFile::kFileName).string());
    EXPECT_TRUE(loaded.has_value());
    return loaded.value_or(std::vector<InteractionEventDTO>{});
  }

  Xvfb xvfb{"1280x720x24"};
  std::optional<std::string> saved_display;
  fs::path folder;
};

TEST_F(XInputRecorderTest, RecordsTheCursorOneClickAndTheShortcutsButNotTheTyping) {
  // The callback may run on a recorder thread, so updates is touched only under the lock. Both are
  // declared before the recorder and thus outlive it, which keeps the captured references valid.
  std::mutex lock;
  std::vector<RecordingShortcutUpdate> updates;
  InteractionRecorderOptions options{folder.string(), {0, 0, 1280, 720}, true, true, true, false,
                                     [&](const RecordingShortcutUpdate& u) {
                                       std::lock_guard guard(lock);
                                       updates.push_back(u);
                                     }};
  auto recorder = InteractionEventRecorder::create(std::move(options), default_interaction_recorder_parts());
  ASSERT_TRUE(recorder.has_value());
  ASSERT_TRUE((*recorder)->start_observing().has_value());
  (*recorder)->start_segment(0, RecordingHostClock::now_nanoseconds());

  // A single xdotool run performs the chain in order. type comes last because it takes the
  // remaining words as text, and that abc must not show up among the shortcuts.
  output_of({"xdotool", "mousemove", "100", "100", "click", "1", "key", "ctrl+shift+4", "alt+a",
             "ISO_Level3_Shift+q", "super+Return", "type", "abc"},
            xvfb.display());
  // Wait for three resting samples at the last position; the file's own times
  // then show their spacing.
  const auto resting = [&] {
    std::size_t count = 0;
    // Exact comparison works here, as 100 / 1280 is 5 / 64 and has an exact binary value.
    for (const auto& e : events())
      if (const auto* c = std::get_if<InteractionCursorEvent>(&e.event); c && c->x == 100.0 / 1280) ++count;
    return count;
  };
  // Gives up after 600 pauses of 50 ms, about 30 s plus the reads, without failing by itself; the
  // count is asserted further down.
  for (int i = 0; i < 600 && resting() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE((*recorder)->finish().has_value());

  struct stat file{};
  ASSERT_EQ(::stat((folder / InteractionEventFile::kFileName).c_str(), &file), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(file.st_mode & 0777, 0600u);

  std::vector<std::int64_t> resting_times;
  std::vector<InteractionClickEvent> clicks;
  std::vector<std::vector<std::string>> shortcuts;
  for (const auto& e : events()) {
    if (const auto* c = std::get_if<InteractionCursorEvent>(&e.event)) {
      EXPECT_EQ(c->coordinate_space, InteractionCoordinateSpace::captureTopLeft);
      if (c->x == 100.0 / 1280 && c->y == 100.0 / 720) resting_times.push_back(c->timestamp_ms);
    } else if (const auto* k = std::get_if<InteractionClickEvent>(&e.event)) {
      clicks.push_back(*k);
    } else {
      shortcuts.push_back(std::get<InteractionShortcutEvent>(e.event).keys);
    }
  }
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].button, InteractionMouseButton::left);
  EXPECT_DOUBLE_EQ(clicks[0].x, 100.0 / 1280);
  // Alt types nothing on X11, so Alt with a letter is a shortcut; AltGr is no modifier.
  EXPECT_EQ(shortcuts, (std::vector<std::vector<std::string>>{
                           {"Control", "Shift", "4"}, {"Option", "A"}, {"Command", "Return"}}));
  ASSERT_GE(resting_times.size(), 3u);
  // At least three samples give at least two gaps to check, each no shorter than half a second.
  for (std::size_t i = 1; i < resting_times.size(); ++i) EXPECT_GE(resting_times[i] - resting_times[i - 1], 500);

  // Three shortcuts plus the start and the stop make five, so the first shortcut is at index 1 and
  // the stop, which carries no keys, at index 4.
  std::lock_guard guard(lock);
  ASSERT_EQ(updates.size(), 5u);  // segment start, the shortcuts, the stop
  EXPECT_EQ(updates[1].keys, (std::vector<std::string>{"Control", "Shift", "4"}));
  EXPECT_FALSE(updates[4].keys.has_value());
}

}  // namespace
}  // namespace velmora::native::recording
