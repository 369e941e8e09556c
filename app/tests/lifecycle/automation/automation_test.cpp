// velmora:// links: the exact-text grammar, the refusals and the busy flag that
// keeps actions from overlapping, and the copy command of the settings window.

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <string>
#include <vector>

#include "lifecycle/automation/automation.h"

namespace velmora::lifecycle::automation {
namespace {

// Tests the free functions behind automation links: parsing a text into an action, performing that
// action, and copying a link to the clipboard. The parsing and clipboard tests are tables of
// inputs and expected answers. The dispatch tests pass a shared FakeTarget whose fields script the
// conditions, then compare the calls and failures it recorded. Capture links act inside dispatch
// itself, while the latest-screenshot links leave a task on the test's io_context that has to be
// run or destroyed. The busy flag is reached without a target, so a dispatch that left it set
// would affect the ones that follow.
TEST(AutomationParse, AcceptsExactlyTheSixTexts) {
  struct Case {
    std::string text;
    std::optional<AutomationAction> action;
  };
  // The row with an embedded NUL passes its length explicitly: 22 visible bytes plus the NUL make
  // 23. Built from the literal alone, the string would end before the NUL and equal the valid
  // first row.
  const std::vector<Case> cases = {
      {"velmora://capture/area", AutomationAction::CaptureArea},
      {"velmora://capture/repeat", AutomationAction::CaptureRepeat},
      {"velmora://record/area", AutomationAction::RecordArea},
      {"velmora://history/latest/copy", AutomationAction::HistoryLatestCopy},
      {"velmora://history/latest/preview", AutomationAction::HistoryLatestPreview},
      {"velmora://history/open", AutomationAction::HistoryOpen},
      {"velmora://capture/area/", std::nullopt},
      {"velmora://Capture/area", std::nullopt},
      {"Velmora://capture/area", std::nullopt},
      {"VELMORA://capture/area", std::nullopt},
      {"velmora://capture/area?x=1", std::nullopt},
      {"velmora://capture/area?", std::nullopt},
      {"velmora://capture/area#top", std::nullopt},
      {"velmora://capture/area#", std::nullopt},
      {"velmora://user@capture/area", std::nullopt},
      {"velmora://capture:80/area", std::nullopt},
      {"velmora://capture/./area", std::nullopt},
      {"velmora://capture/%61rea", std::nullopt},
      {" velmora://capture/area", std::nullopt},
      {"velmora://capture/area ", std::nullopt},
      {"velmora:capture/area", std::nullopt},
      {"velmora://capture", std::nullopt},
      {"velmora://history/latest", std::nullopt},
      {"velmora://record/repeat", std::nullopt},
      {std::string("velmora://capture/area\0", 23), std::nullopt},
      {"", std::nullopt},
      {"velmora://capture/area" + std::string(107, 'a'), std::nullopt},  // 129 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text), c.action);
  }
  // Pins the length of the long row above: 22 bytes of link plus 107 letters are 129, so an edit
  // to either part shows up here.
  EXPECT_EQ(std::string("velmora://capture/area" + std::string(107, 'a')).size(), 129u);
}

// The round trip also proves that the texts are distinct, since one text cannot parse to two
// actions. The list is written by hand, so a new action has to be added to it.
TEST(AutomationParse, EveryActionHasItsOwnText) {
  for (auto action : {AutomationAction::CaptureArea, AutomationAction::CaptureRepeat, AutomationAction::RecordArea,
                      AutomationAction::HistoryLatestCopy, AutomationAction::HistoryLatestPreview,
                      AutomationAction::HistoryOpen}) {
    EXPECT_EQ(parse(link_text(action)), action);
  }
}

// Records what the links did; the history task runs on `io`, which the test
// owns (a task holds its target, so the target must not own the loop).
class FakeTarget final : public AutomationTarget {
 public:
  explicit FakeTarget(asio::io_context& io) : io(io) {}

  bool starting = false;
  bool session = false;
  bool recording = false;
  bool history_opens = true;
  // Holds three different situations: an id, an empty optional when there is no screenshot, and an
  // error when the history can't be read. The last two must both end in one reported failure.
  std::expected<std::optional<std::string>, std::monostate> latest = std::optional<std::string>("item-1");
  bool copy_succeeds = true;
  bool preview_succeeds = true;

  std::vector<std::string> calls;
  int failures = 0;
  asio::io_context& io;

  bool capture_starting() override { return starting; }
  bool capture_session_active() override { return session; }
  bool recording_active() override { return recording; }
  // Folds both arguments into one string so that a test compares plain text: a screenshot with
  // repeat set becomes "screenshot repeat".
  void spawn_capture_request(CaptureWorkflow workflow, bool repeat) override {
    calls.push_back(std::string(workflow == CaptureWorkflow::screenshot ? "screenshot" : "recording") +
                    (repeat ? " repeat" : ""));
  }
  bool open_history_window() override {
    calls.push_back("history window");
    return history_opens;
  }
  // Tasks spawned here make progress only while the test runs the loop, which lets a test look at
  // the state between dispatch and completion.
  asio::any_io_executor executor() override { return io.get_executor(); }
  std::expected<std::optional<std::string>, std::monostate> latest_available_screenshot() override {
    calls.push_back("latest");
    return latest;
  }
  // An asio coroutine starts suspended, so the call is recorded when the task awaits it and not
  // when the awaitable is created. Taking the id by value keeps it alive in the coroutine frame.
  asio::awaitable<bool> copy_history_item(std::string id) override {
    calls.push_back("copy " + id);
    co_return copy_succeeds;
  }
  asio::awaitable<bool> preview_history_item(std::string id) override {
    calls.push_back("preview " + id);
    co_return preview_succeeds;
  }
  void report_failure() override { ++failures; }
};

struct Outcome {
  std::vector<std::string> calls;
  int failures = 0;
};

TEST(AutomationDispatch, PerformsOrRefusesEachLink) {
  struct Case {
    const char* name;
    std::string link;
    std::function<void(FakeTarget&)> arrange;
    Outcome expected;
  };
  // Calls are compared in order, which shows how far a link got. With no screenshot the list stops
  // at "latest" and one failure is reported; with a failing copy it reaches "copy item-1" first.
  // The last three rows set one blocking condition each and expect an empty list, so a refusal
  // comes before even the history lookup.
  const std::vector<Case> cases = {
      {"area", "velmora://capture/area", nullptr, {{"screenshot"}, 0}},
      {"repeat", "velmora://capture/repeat", nullptr, {{"screenshot repeat"}, 0}},
      {"record", "velmora://record/area", nullptr, {{"recording"}, 0}},
      {"history", "velmora://history/open", nullptr, {{"history window"}, 0}},
      {"history fails", "velmora://history/open", [](FakeTarget& t) { t.history_opens = false; },
       {{"history window"}, 1}},
      {"copy", "velmora://history/latest/copy", nullptr, {{"latest", "copy item-1"}, 0}},
      {"preview", "velmora://history/latest/preview", nullptr, {{"latest", "preview item-1"}, 0}},
      {"no screenshot", "velmora://history/latest/copy",
       [](FakeTarget& t) { t.latest = std::optional<std::string>{}; }, {{"latest"}, 1}},
      {"history error", "velmora://history/latest/preview",
       [](FakeTarget& t) { t.latest = std::unexpected(std::monostate{}); }, {{"latest"}, 1}},
      {"copy fails", "velmora://history/latest/copy", [](FakeTarget& t) { t.copy_succeeds = false; },
       {{"latest", "copy item-1"}, 1}},
      {"preview fails", "velmora://history/latest/preview", [](FakeTarget& t) { t.preview_succeeds = false; },
       {{"latest", "preview item-1"}, 1}},
      {"invalid", "velmora://capture/area/", nullptr, {{}, 1}},
      {"capture starting", "velmora://capture/area", [](FakeTarget& t) { t.starting = true; }, {{}, 1}},
      {"capture session", "velmora://history/open", [](FakeTarget& t) { t.session = true; }, {{}, 1}},
      {"recording", "velmora://history/latest/copy", [](FakeTarget& t) { t.recording = true; }, {{}, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context io;
    auto target = std::make_shared<FakeTarget>(io);
    if (c.arrange) c.arrange(*target);
    dispatch(target, c.link);
    // Drives a latest-screenshot task to its end; for links that finished inside dispatch the loop
    // has no work and returns at once.
    io.run();
    EXPECT_EQ(target->calls, c.expected.calls);
    EXPECT_EQ(target->failures, c.expected.failures);
    // The flag has to be clear after success, failure and refusal alike, or the next row's link
    // would be dropped.
    EXPECT_FALSE(action_busy().load());
  }
}

// The invalid link is reported although an action is running, so being busy doesn't hide a bad
// text. The valid one adds neither a call nor a failure, and it isn't queued: after the loop has
// run, the calls still belong to the first link alone.
TEST(AutomationDispatch, ALinkWhileAHistoryActionRunsIsDroppedSilentlyButAnInvalidOneIsReported) {
  asio::io_context io;
  auto target = std::make_shared<FakeTarget>(io);
  dispatch(target, "velmora://history/latest/copy");  // the task waits on io
  ASSERT_TRUE(action_busy().load());
  dispatch(target, "velmora://capture/area");
  EXPECT_EQ(target->failures, 0);
  dispatch(target, "velmora://capture/area?again");
  EXPECT_EQ(target->failures, 1);
  io.run();
  EXPECT_EQ(target->calls, (std::vector<std::string>{"latest", "copy item-1"}));
  EXPECT_FALSE(action_busy().load());
  // The loop has stopped and isn't restarted, so seeing "screenshot" right away shows that the
  // flag was released and that a capture needs no loop.
  dispatch(target, "velmora://capture/area");
  EXPECT_EQ(target->calls.back(), "screenshot");
}

// Locals are destroyed in reverse order, so the test's own pointer goes first and the queued task
// then holds the last reference to the target. Destroying the loop destroys the task's frame,
// which must both clear the flag and let go of the target.
TEST(AutomationDispatch, AHistoryTaskDroppedBeforeItRanFreesTheNextLink) {
  std::weak_ptr<FakeTarget> gone;
  {
    asio::io_context io;
    auto target = std::make_shared<FakeTarget>(io);
    gone = target;
    dispatch(target, "velmora://history/latest/preview");
    ASSERT_TRUE(action_busy().load());
    // The loop goes without running the task: its frame is destroyed.
  }
  EXPECT_FALSE(action_busy().load());
  EXPECT_TRUE(gone.expired());
}

TEST(CopyAutomationUrl, OnlyTheSettingsWindowWithAValidLinkOrItsCommandReachesTheClipboard) {
  struct Case {
    std::string caller;
    std::string url;
    bool clipboard_works;
    bool copied;
    std::size_t clipboard_writes;
  };
  // A write count of 1 with copied false means that the clipboard was tried and failed; 0 means
  // that the request was refused before it. The command form needs exactly one "xdg-open", one
  // space and a valid link.
  const std::vector<Case> cases = {
      {"settings", "velmora://history/open", true, true, 1},
      {"coordinator", "velmora://history/open", true, false, 0},
      {"settings-2", "velmora://history/open", true, false, 0},
      {"settings", "velmora://history/open/", true, false, 0},
      {"settings", "velmora://history/open", false, false, 1},
      {"settings", "xdg-open velmora://capture/area", true, true, 1},
      {"coordinator", "xdg-open velmora://capture/area", true, false, 0},
      {"settings", "xdg-open  velmora://capture/area", true, false, 0},
      {"settings", "xdg-open velmora://capture/area; rm x", true, false, 0},
      {"settings", "sh -c velmora://capture/area", true, false, 0},
      {"settings", "xdg-open xdg-open velmora://capture/area", true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller + " " + c.url);
    std::vector<std::string> clipboard;
    // Records the text before answering, so a failed write is counted too.
    auto answer = copy_automation_url(c.caller, c.url, [&](const std::string& text) {
      clipboard.push_back(text);
      return c.clipboard_works;
    });
    EXPECT_EQ(answer.has_value(), c.copied);
    EXPECT_EQ(clipboard.size(), c.clipboard_writes);
    if (!answer) {
      // Refusals and clipboard failures give the same error, which doesn't tell the caller which
      // of them happened.
      EXPECT_EQ(answer.error().to_json().dump(),
                R"({"code":"outputFailed","message":"The automation URL could not be copied.","recoverable":true})");
    } else {
      EXPECT_EQ(clipboard, std::vector<std::string>{c.url});
    }
  }
}

}  // namespace
}  // namespace velmora::lifecycle::automation
