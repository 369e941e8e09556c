/*
 * Runs the interaction recorder against a scripted input source and a hand-moved clock, then reads
 * its event file back and compares it with exact expected events. A test opens a recorder with
 * make, begins a segment with start, then changes the pointer, buttons or keys and lets after move
 * the clock and run one poll. Clicks can arrive by two routes, the monitor's call and the poll,
 * while shortcuts come through the key handler and also go out as badge updates.
 */
#include "recording/interaction_event_recorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/log.h"
#include "recording/interaction_event_file.h"
#include "support/fake_interaction_input.h"

namespace velmora::native::recording {
namespace {

namespace fs = std::filesystem;
using testing::FakeInteractionInput;
using testing::ManualClock;
using Keys = std::vector<std::string>;

constexpr std::size_t kLeft = 0, kRight = 1;

// Capture area 200 x 100 at (100, 100): one pixel is 0.005 across, 0.01 down.
class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("velmora-recorder-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    input_owner = std::make_unique<FakeInteractionInput>();
    // make moves the ownership on, so scripts reach the fake through this raw pointer, which holds
    // only while the recorder that took it lives.
    input = input_owner.get();
    input->move_to(150, 150);
  }
  void TearDown() override {
    // The recorder goes while updates, which its callback fills, still exists; left to the member
    // destructors it would outlive that vector.
    recorder.reset();
    fs::remove_all(folder);
  }

  // Returns the first failure of either step, creating or observing. It uses up input_owner, so
  // another call needs a new fake. A failed start_observing still leaves recorder set and its file
  // in the folder.
  protocol::NativeResult<void> make(bool cursor, bool clicks, bool shortcuts, std::int64_t most_events = kMostInteractionEvents,
                               std::uint64_t most_bytes = kLargestInteractionFile,
                               std::shared_ptr<const ExcludedScreenArea> left_out = nullptr) {
    InteractionRecorderOptions options{folder.string(), {100, 100, 200, 100}, cursor, clicks, shortcuts, false,
                                       [this](const RecordingShortcutUpdate& u) { updates.push_back(u); }, left_out};
    auto made = InteractionEventRecorder::create(
        std::move(options), {std::move(input_owner), clock, false, most_events, most_bytes});
    if (!made) return std::unexpected(made.error());
    recorder = std::move(*made);
    return recorder->start_observing();
  }
  // Ties the active time to the clock's present reading: after start(2000) an event written at
  // once is at 2000, whatever the clock says, and later ones add the time passed since.
  void start(std::int64_t active_ms = 0) { recorder->start_segment(active_ms, clock->now_ns.load()); }
  // Runs a single poll at the end of the step, however long the step is.
  void after(std::uint64_t ms) {
    clock->advance_ms(ms);
    recorder->tick();
  }
  void key(std::uint16_t code, KeyModifiers modifiers, bool repeat = false) {
    input->handlers.key_pressed(code, modifiers, repeat);
  }
  // Some tests read the file before finish, so an event must be readable as soon as it is written.
  // A failed load fails the test and gives an empty list.
  std::vector<InteractionEventDTO> events() const {
    auto loaded = blocking::load_interaction_events((folder / InteractionEventFile::kFileName).string());
    EXPECT_TRUE(loaded.has_value());
    return loaded.value_or(std::vector<InteractionEventDTO>{});
  }

  fs::path folder;
  std::unique_ptr<FakeInteractionInput> input_owner;
  FakeInteractionInput* input = nullptr;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<InteractionEventRecorder> recorder;
  std::vector<RecordingShortcutUpdate> updates;
};

InteractionEventDTO cursor(std::int64_t t, double x, double y) {
  return {InteractionCursorEvent{t, x, y, InteractionCoordinateSpace::captureTopLeft, std::nullopt}};
}
InteractionEventDTO click(std::int64_t t, double x, double y, InteractionMouseButton b) {
  return {InteractionClickEvent{t, x, y, b, InteractionCoordinateSpace::captureTopLeft}};
}

// A position is written when it differs enough from the last one written, or when 500 ms have
// passed since that write. The far corner, at 200 / 200 and 100 / 100, still lies inside.
TEST_F(RecorderTest, SamplesAMovingCursorEachTickAndARestingOneEvery500Ms) {
  ASSERT_TRUE(make(true, false, false).has_value());
  start();              // 0: the segment's first position, always
  after(100);           // resting: nothing
  after(433);           // 533: 500 ms passed
  input->move_to(150.2, 150);  // 0.001 across
  after(33);            // 566
  input->move_to(150.25, 150);  // 0.00025 more: too small
  after(33);            // 599
  input->move_to(400, 150);  // outside
  // The wait is longer than the 500 ms of a resting cursor, yet nothing is written, as (400 - 100)
  // / 200 = 1.5 is off the area.
  after(600);           // 1199
  input->move_to(300, 200);  // the far corner belongs to the area
  after(33);            // 1232
  input->move_to(300, 200);
  recorder->pause_segment();
  after(33);
  start(2000);          // written again at once, though it did not move
  EXPECT_EQ(events(), (std::vector{cursor(0, 0.25, 0.5), cursor(533, 0.25, 0.5), cursor(566, (150.2 - 100) / 200, 0.5),
                                   cursor(1232, 1, 1), cursor(2000, 1, 1)}));
}

// The monitor's call writes a press with its own position and time. A press that was only counted
// is written by the next poll, with that poll's time: the right button's at 199, not 166.
TEST_F(RecorderTest, WritesOnePhysicalClickOnceWhicheverPathSeesIt) {
  ASSERT_TRUE(make(false, true, false).has_value());
  input->hold(kLeft, true);  // held since before the segment: no click
  start();
  after(33);
  input->hold(kLeft, false);
  after(33);
  input->press(kLeft, {150, 150});  // 66
  after(33);  // 99: the poll sees the same click
  after(67);  // 166
  input->press(kLeft, {150, 150});  // 100 ms later: a new click
  input->count_press(kRight);  // both buttons at once; the right one only counted
  after(33);  // 199
  input->press(kLeft, {500, 150});  // outside: nothing
  EXPECT_EQ(events(), (std::vector{click(66, 0.25, 0.5, InteractionMouseButton::left),
                                   click(166, 0.25, 0.5, InteractionMouseButton::left),
                                   click(199, 0.25, 0.5, InteractionMouseButton::right)}));
}

// The monitor calls on its own thread and the poll runs on a timer, so on a
// busy machine either may come long after the other; a press is still written
// once, and a press only one of them saw is still written. Every press here is
// of the left button at (150, 150); the first poll is at 33 ms.
TEST_F(RecorderTest, WritesAPressOnceHoweverLateTheOtherSourceComes) {
  // The count tells which press a late call is about, so one the poll has already written can be
  // recognised.
  const auto call = [this](std::uint32_t count) {  // the monitor's call for a press it counted earlier
    input->handlers.button_pressed(InteractionMouseButton::left, GlobalPoint{150, 150}, count);
  };
  struct Case {
    const char* name;
    bool monitor;
    std::function<void()> script;
    std::vector<std::int64_t> clicks;
  };
  const Case cases[] = {
      {"the poll 200 ms after the monitor's call", true, [&] {
         // Written by the call at 0. The poll at 200 finds the count raised, but by that same
         // press, and adds nothing.
         input->press(kLeft, {150, 150});
         after(200);
       }, {0}},
      {"held down through a poll 200 ms late", true, [&] {
         input->hold(kLeft, true);
         input->press(kLeft, {150, 150});
         after(200);
         input->hold(kLeft, false);
         after(33);
       }, {0}},
      {"counted, and the call never comes", true, [&] {
         input->count_press(kLeft);
         after(33);
         after(33);
         after(33);
       }, {33}},
      {"counted, and the call with no position", true, [&] {
         // A call without a position writes no click itself. The second press is written at 0 by
         // its own call, and the poll at 33 must see that one of the two counted presses is still
         // owed.
         input->handlers.button_pressed(InteractionMouseButton::left, std::nullopt, input->count_press(kLeft));
         input->press(kLeft, {150, 150});  // a second press, placed
         after(33);
         after(33);
       }, {0, 33}},
      {"counted, polled, and the call 200 ms after the poll", true, [&] {
         const auto count = input->count_press(kLeft);
         after(33);
         clock->advance_ms(200);
         call(count);
         after(33);
       }, {33}},
      {"found down by the poll, then counted and called 200 ms later", true, [&] {
         // The poll writes the press from the button's state alone. The count and call at 233 come
         // while the button has stayed down, so they belong to the press already written.
         input->hold(kLeft, true);
         after(33);
         clock->advance_ms(200);
         input->press(kLeft, {150, 150});
         after(33);
         input->hold(kLeft, false);
         after(33);
       }, {33}},
      {"found down, counted before the next poll, called after it", true, [&] {
         // The count rises only after the poll at 33 has written the press, so neither the poll at
         // 233 nor the call after it may take it for a new one.
         input->hold(kLeft, true);
         after(33);
         const auto count = input->count_press(kLeft);
         after(200);
         call(count);
         input->hold(kLeft, false);
         after(33);
       }, {33}},
      {"found down twice by a poll whose monitor counts nothing", true, [&] {
         // The poll at 66 sees the button up, which ends the first press; the next is found at 33
         // + 33 + 200 = 266.
         input->hold(kLeft, true);
         after(33);
         input->hold(kLeft, false);
         after(33);
         input->hold(kLeft, true);
         after(200);
       }, {33, 266}},
      {"found down twice with no monitor", false, [&] {
         input->hold(kLeft, true);
         after(33);
         input->hold(kLeft, false);
         after(33);
         input->hold(kLeft, true);
         after(200);
       }, {33, 266}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own fake and an empty folder, because the recorder refuses a file that
    // already exists. The clock is not set back, which does no harm since start takes its present
    // reading as 0.
    TearDown();
    SetUp();
    input->monitor_available = c.monitor;
    ASSERT_TRUE(make(false, true, false).has_value());
    start();
    c.script();
    ASSERT_TRUE(recorder->finish().has_value());
    std::vector<std::int64_t> times;
    for (const auto& e : events()) {
      // The event's own time goes into the expected value, so this checks only the place and the
      // button; the times are compared together below.
      ASSERT_EQ(e, click(e.timestamp_ms(), 0.25, 0.5, InteractionMouseButton::left));
      times.push_back(e.timestamp_ms());
    }
    EXPECT_EQ(times, c.clicks);
  }
}

// Our own windows (a bar at 200..260 x 170..200 here) are no part of what was
// recorded: the pointer over them and clicks on them leave no event, so cursor
// follow never zooms onto the bar. The area follows the bar as it moves.
TEST_F(RecorderTest, ThePointerAndClicksOverOurWindowsAreLeftOut) {
  auto bar = std::make_shared<ExcludedScreenArea>();
  // The bar covers 0.5 to 0.8 across and 0.7 to 1 down, so (210, 180) lies on it and (190, 180)
  // beside it.
  bar->set({{200, 170, 60, 30}});
  ASSERT_TRUE(make(true, true, false, kMostInteractionEvents, kLargestInteractionFile, bar).has_value());
  start();  // 0 at (150, 150)
  input->move_to(210, 180);
  after(33);  // on the bar: nothing
  input->press(kLeft, {210, 180});
  after(33);  // the click on the bar: nothing
  after(600);  // resting on the bar: still nothing
  input->move_to(190, 180);
  after(33);  // 699, beside it
  input->press(kLeft, {190, 180});
  // The recorder shares this object, so no new recorder is needed for the change. The click at 699
  // was made while the bar was still in its old place.
  bar->set({{100, 100, 10, 10}});  // the bar moved away
  input->move_to(210, 180);
  after(33);  // 732: where the bar was
  EXPECT_EQ(events(), (std::vector{cursor(0, 0.25, 0.5), cursor(699, 0.45, 0.8),
                                   click(699, 0.45, 0.8, InteractionMouseButton::left), cursor(732, 0.55, 0.8)}));
}

// Each badge update takes the next revision, so an unwanted one would shift the numbers: the pause
// is 4 and the new segment 5, although Escape was pressed between them.
TEST_F(RecorderTest, RecordsShortcutsNotTypingAndClearsTheBadgeAtEachChange) {
  ASSERT_TRUE(make(false, false, true).has_value());
  key(5, {.control = true, .shift = true});  // before the first segment: nothing at all
  start();                                   // revision 1: clear
  clock->advance_ms(250);
  key(5, {.control = true, .shift = true});  // revision 2
  key(30, {});                               // typing
  key(30, {.shift = true});
  key(5, {.control = true, .shift = true}, true);  // auto-repeat
  key(1, {});                                      // revision 3: Escape alone
  recorder->pause_segment();                       // revision 4
  key(1, {});
  start(250);  // revision 5
  // Control with this key would be a shortcut otherwise; with secure input on it only clears the
  // badge and writes no event.
  input->secure = true;
  key(5, {.control = true});  // revision 6: clear while input is shielded
  ASSERT_TRUE(recorder->finish().has_value());  // revision 7
  // The clock has not moved since the 250 ms step, so both shortcuts were pressed at this moment.
  // Their updates carry it in seconds plus 1.5, while their events carry the active time, 250.
  const double at = static_cast<double>(clock->now_ns.load()) / 1e9;
  EXPECT_EQ(updates, (std::vector<RecordingShortcutUpdate>{{1, std::nullopt, std::nullopt},
                                                           {2, Keys{"Control", "Shift", "4"}, at + 1.5},
                                                           {3, Keys{"Escape"}, at + 1.5},
                                                           {4, std::nullopt, std::nullopt},
                                                           {5, std::nullopt, std::nullopt},
                                                           {6, std::nullopt, std::nullopt},
                                                           {7, std::nullopt, std::nullopt}}));
  EXPECT_EQ(events(), (std::vector<InteractionEventDTO>{{InteractionShortcutEvent{250, {"Control", "Shift", "4"}}},
                                                        {InteractionShortcutEvent{250, {"Escape"}}}}));
}

// A segment that starts at 400 would give 400 and then 466, both before the 1000 already in the
// file. Such times are raised to the last one written, so the file stays in order.
TEST_F(RecorderTest, TimesNeverGoBackAcrossAPause) {
  ASSERT_TRUE(make(true, false, false).has_value());
  start();
  after(1000);
  recorder->pause_segment();
  start(400);  // less than was already written
  after(33);
  input->move_to(200, 150);
  after(33);
  std::vector<std::int64_t> times;
  for (const auto& e : events()) times.push_back(e.timestamp_ms());
  EXPECT_EQ(times, (std::vector<std::int64_t>{0, 1000, 1000, 1000}));
}

TEST_F(RecorderTest, AFullFileEndsTheEventsButNotTheRecording) {
  const std::size_t line = InteractionEventFile::line(cursor(0, 0.25, 0.5)).size();
  struct Case {
    const char* name;
    std::int64_t most_events;
    std::uint64_t most_bytes;
  };
  // The first case stops by the number of events. The second allows one byte less than three lines
  // of this size, so the third event cannot fit.
  const Case cases[] = {{"lines", 2, kLargestInteractionFile}, {"bytes", kMostInteractionEvents, 3 * line - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(make(true, false, false, c.most_events, c.most_bytes).has_value());
    start();
    core::log::set_program("velmora-native");
    ::testing::internal::CaptureStderr();
    // The polls at 500, 1000, 1500 and 2000 each have a resting cursor to write. The first still
    // fits; the other three are dropped, with one message among them.
    for (int i = 0; i < 4; ++i) after(500);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The first and last match being the same place means at most one message; with none, both are
    // npos, so the next line asks for one.
    EXPECT_EQ(said.find("velmora-native interaction-events-limit"), said.rfind("velmora-native interaction-events-limit"));
    EXPECT_NE(said.find("velmora-native interaction-events-limit"), std::string::npos);
    EXPECT_TRUE(recorder->finish().has_value());
    EXPECT_EQ(events(), (std::vector{cursor(0, 0.25, 0.5), cursor(500, 0.25, 0.5)}));
  }
}

TEST_F(RecorderTest, CreatesItsFilePrivateAndNeverTakesOverAnOldOne) {
  ASSERT_TRUE(make(true, false, false).has_value());
  struct stat file{};
  ASSERT_EQ(::stat((folder / InteractionEventFile::kFileName).c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  recorder.reset();

  const auto path = folder / InteractionEventFile::kFileName;
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // make tries to create it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "old bytes\n";
  input_owner = std::make_unique<FakeInteractionInput>();
  const auto again = make(true, false, false);
  ASSERT_FALSE(again.has_value());
  const protocol::NativeFailure output_failed = protocol::NativeServiceError{
      protocol::NativeErrorCode::outputFailed, "The screenshot could not be written to its temporary output.", true};
  EXPECT_EQ(again.error(), output_failed);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old bytes\n");
}

TEST_F(RecorderTest, ObservesOnceAndOnlyWithAMonitorWhenShortcutsAreAsked) {
  const protocol::NativeFailure failed = protocol::NativeServiceError{protocol::NativeErrorCode::recordingFailed,
                                                            "The screen recording could not be completed.", true};
  ASSERT_TRUE(make(true, true, true).has_value());
  EXPECT_EQ(recorder->start_observing().error(), failed);
  recorder->stop();
  recorder->stop();
  // The second stop must not reach the monitor again. The count is read before the recorder goes,
  // because the fake goes with it.
  EXPECT_EQ(input->monitor_stops, 1);
  recorder.reset();
  fs::remove(folder / InteractionEventFile::kFileName);

  const protocol::NativeFailure denied = protocol::NativeServiceError{
      protocol::NativeErrorCode::permissionDenied, "Input Monitoring permission is required for shortcut badges.", true};
  struct Case {
    bool clicks, shortcuts;
    bool observes;
  };
  // Clicks can still come from the poll, so they do without a monitor; shortcuts have no such
  // second source, so asking for them fails the start.
  for (const Case c : {Case{true, false, true}, Case{false, true, false}, Case{true, true, false}}) {
    SCOPED_TRACE(c.shortcuts);
    input_owner = std::make_unique<FakeInteractionInput>();
    input_owner->monitor_available = false;
    const auto observed = make(true, c.clicks, c.shortcuts);
    EXPECT_EQ(observed.has_value(), c.observes);
    if (!c.observes) {
      EXPECT_EQ(observed.error(), denied);
    }
    recorder.reset();
    fs::remove(folder / InteractionEventFile::kFileName);
  }
}

}  // namespace
}  // namespace velmora::native::recording
