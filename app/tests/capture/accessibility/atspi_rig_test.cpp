// The AT-SPI layer against a real application: a private Xvfb and session bus,
// and a GTK window with a web view (app/tests/rig) that exposes itself on the
// accessibility bus. The messaging time-outs are short, so each search gets a
// few tries on a busy machine; none of the checks is about speed.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atspi/atspi.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <regex>
#include <string>

#include "capture/accessibility/accessibility.h"
#include "capture/accessibility/drag_selection.h"
#include "capture/accessibility/linux/atspi_roles.h"
#include "capture/accessibility/linux/atspi_runner.h"
#include "settings/permissions/linux/atspi_trust.h"

namespace velmora::capture::accessibility {
namespace {

// The fixture's tree can still be filling in when a test starts, the later
// on a loaded machine: a lookup is tried again after a pause.
constexpr int kTries = 20;
constexpr useconds_t kPause = 100'000;

// A child process that dies with the test; its first output line is read
// through `line_fd` when asked.
struct Child {
  pid_t pid = -1;
  int out = -1;
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
  std::string first_line() const {
    std::string line;
    char c = 0;
    while (::read(out, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }
};

// "{fd}" in an argument stands for the write end of the output pipe.
void start(Child& child, std::vector<std::string> argv, bool accessible) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  for (auto& a : argv)
    if (auto at = a.find("{fd}"); at != std::string::npos) a.replace(at, 4, std::to_string(fds[1]));
  child.pid = ::fork();
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(fds[0]);
    if (accessible) {
      ::unsetenv("NO_AT_BRIDGE");
      ::dup2(fds[1], 1);
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  child.out = fds[0];
}

template <class F>
auto on_tree(TreeRunner& runner, F search) {
  using T = decltype(search(std::declval<Tree&>()));
  auto answer = std::make_shared<std::promise<T>>();
  auto future = answer->get_future();
  EXPECT_TRUE(runner.post([answer, search](Tree& tree) { answer->set_value(search(tree)); }));
  return future.get();
}

class AtspiRig : public ::testing::Test {
 protected:
  // The page and where the window goes.
  virtual std::vector<std::string> fixture_arguments() const {
    return {VELMORA_FIXTURE_DIR "/accessibility/page.html"};
  }

  void SetUp() override {
    start(xvfb_, {"Xvfb", "-displayfd", "{fd}", "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x800x24"}, false);
    std::string display = xvfb_.first_line();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    start(bus_, {"dbus-daemon", "--session", "--nofork", "--print-address={fd}"}, false);
    std::string address = bus_.first_line();
    ASSERT_FALSE(address.empty()) << "no session bus";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    std::vector<std::string> fixture{VELMORA_ATSPI_FIXTURE};
    for (auto& a : fixture_arguments()) fixture.push_back(a);
    start(fixture_, fixture, true);
    ASSERT_EQ(fixture_.first_line(), "ready");
    trust_ = std::make_shared<settings::permissions::linux_platform::AtspiTrust>();
    ASSERT_TRUE(trust_->request());
    runner_ = capture::accessibility::linux::start_atspi_runner(trust_);
    // The window's frame as the tree reports it (no window manager: where the
    // fixture put itself).
    for (int i = 0; i < 50 && !frame_; ++i) {
      frame_ = on_tree(*runner_, [pid = fixture_.pid](Tree& tree) -> std::optional<Rect> {
        Element app = tree.application(pid);
        if (!app) return std::nullopt;
        auto windows = tree.copy_children(app, ChildList::windows, 1);
        if (!windows || windows->empty()) return std::nullopt;
        auto frame = tree.frame(windows->front());
        return frame && frame->width == 800 ? frame : std::nullopt;
      });
      if (!frame_) ::usleep(100'000);
    }
    ASSERT_TRUE(frame_);
  }

  std::optional<platform::types::UiElementInfo> hit(double x, double y) {
    capture::display_tracker::AccessibilityHitTestRequest request{"D", "812", *frame_, fixture_.pid, 1, {x, y}};
    std::optional<platform::types::UiElementInfo> found;
    for (int i = 0; i < kTries && !found; ++i) {
      found = on_tree(*runner_, [&](Tree& tree) { return hit_test_element(tree, request); });
      if (!found) ::usleep(kPause);
    }
    return found;
  }

  Child xvfb_, bus_, fixture_;
  std::shared_ptr<settings::permissions::linux_platform::AtspiTrust> trust_;
  std::shared_ptr<TreeRunner> runner_;
  std::optional<Rect> frame_;
};

// Layout of the fixture: a 60-point native button on top, then the page with
// its button at (40, 40) of 160 x 48, a link near (260, 50), a table at (40, 140).
// States as AT-SPI sends them: one bit per state.
std::uint64_t bits(std::initializer_list<AtspiStateType> states) {
  std::uint64_t out = 0;
  for (auto s : states) out |= std::uint64_t{1} << s;
  return out;
}

// WebKitGTK's embedding objects and the view that scrolls a showing page lack
// VISIBLE; taking them as hidden kept every content-edge walk out of web pages.
TEST(AtspiStates, HiddenOnlyWhenTheStatesSayIt) {
  struct Case {
    const char* name;
    std::uint64_t states;
    int role;
    bool hidden;
  } cases[] = {
      {"visible button", bits({ATSPI_STATE_ENABLED, ATSPI_STATE_VISIBLE}), ATSPI_ROLE_PUSH_BUTTON, false},
      {"scrolled away, still visible", bits({ATSPI_STATE_VISIBLE}), ATSPI_ROLE_TABLE_ROW, false},
      {"hidden widget", bits({ATSPI_STATE_ENABLED, ATSPI_STATE_SENSITIVE}), ATSPI_ROLE_PUSH_BUTTON, true},
      {"showing without visible", bits({ATSPI_STATE_SHOWING}), ATSPI_ROLE_SECTION, true},
      {"embedding object with no states", 0, ATSPI_ROLE_FILLER, false},
      {"web view's scroll area", bits({ATSPI_STATE_ENABLED, ATSPI_STATE_FOCUSABLE}), ATSPI_ROLE_SCROLL_PANE, false},
  };
  for (const auto& c : cases) EXPECT_EQ(capture::accessibility::linux::hidden_by_states(c.states, c.role), c.hidden) << c.name;
}

TEST_F(AtspiRig, HitTestsWebElementsAndNothingOutsideTheWebArea) {
  auto button = hit(120, 124);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->kind, platform::types::UiElementKind::web_element);
  EXPECT_EQ(button->label, "Button");
  EXPECT_TRUE(std::regex_match(button->id, std::regex("^ax:[0-9]+:AXButton:-?[0-9]+:-?[0-9]+:[0-9]+:[0-9]+$")))
      << button->id;
  auto link = hit(280, 118);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->label, "Link");

  capture::display_tracker::AccessibilityHitTestRequest native{"D", "812", *frame_, fixture_.pid, 1, {50, 30}};
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(on_tree(*runner_, [&](Tree& tree) { return hit_test_element(tree, native); }), std::nullopt);
}

// The tree answers the trust from memory between the launcher's signals: once
// the bus is switched off, hit tests end, and they come back with it.
TEST_F(AtspiRig, HitTestsFollowTheBusBeingSwitchedOffAndOn) {
  ASSERT_TRUE(hit(120, 124));
  auto switch_bus = [](bool on) {
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(session, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(on)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    EXPECT_NE(reply, nullptr);
    if (reply) g_variant_unref(reply);
    g_object_unref(session);
  };
  switch_bus(false);
  capture::display_tracker::AccessibilityHitTestRequest request{"D", "812", *frame_, fixture_.pid, 1, {120, 124}};
  std::optional<platform::types::UiElementInfo> found{platform::types::UiElementInfo{}};
  // The signal may still be on its way when the first search starts.
  for (int i = 0; i < kTries && found; ++i) {
    found = on_tree(*runner_, [&](Tree& tree) { return hit_test_element(tree, request); });
    if (found) ::usleep(50'000);
  }
  EXPECT_EQ(found, std::nullopt);
  switch_bus(true);
  EXPECT_TRUE(hit(120, 124));
}

TEST_F(AtspiRig, DragOnTheButtonGivesItsFrameAtBothEnds) {
  platform::types::WindowInfo window{"812", "D", fixture_.pid, "fixture", "page", *frame_, 0, 0, true};
  capture::capture_source::CaptureSource source{window, *frame_};
  std::optional<drag_selection::ElementBounds> bounds;
  for (int i = 0; i < kTries && !bounds; ++i) {
    bounds = on_tree(*runner_, [&](Tree& tree) { return drag_selection::lookup(tree, source, {100, 124}, {150, 130}); });
    if (!bounds) ::usleep(kPause);
  }
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bounds->start, bounds->end);
  EXPECT_TRUE(inside(bounds->start, 100, 124));
  EXPECT_LE(bounds->start.width, 200);
}

// The 50-row table, with the window away from the screen's corner so that
// both coordinates of every frame are moved from the window's own.
class AtspiTableRig : public AtspiRig {
 protected:
  std::vector<std::string> fixture_arguments() const override {
    return {VELMORA_FIXTURE_DIR "/accessibility/table50.html", "40", "30"};
  }
};

// Inside a walk, frames are read in window coordinates and moved by the
// window's origin; they must be the screen frames a hit test reads. The
// table's first cell is 91 x 10 points, 8 in from the page's corner, and the
// page starts below the 60-point native button.
TEST_F(AtspiTableRig, FramesInAWalkAreTheScreenFramesAHitTestReads) {
  const double x = 40 + 8 + 45, y = 30 + 60 + 8 + 5;
  // Down from the window through the children holding the point, as a walk
  // lists them.
  auto walked = on_tree(*runner_, [&](Tree& tree) -> std::optional<Rect> {
    Element app = tree.application(fixture_.pid);
    if (!app || !tree.set_timeout(app, Seconds(1))) return std::nullopt;
    auto windows = tree.copy_children(app, ChildList::windows, 1);
    if (!windows || windows->empty()) return std::nullopt;
    Element current = windows->front();
    tree.expect_walk(current, 512, 31, Clock::now() + std::chrono::seconds(5));
    std::optional<Rect> frame = tree.frame(current);
    for (int depth = 0; depth < 31; ++depth) {
      auto count = tree.count(current, ChildList::children);
      if (!count || *count == 0) return frame;
      auto children = tree.copy_children(current, ChildList::children, *count);
      if (!children) return std::nullopt;
      Element next;
      for (auto& child : *children) {
        auto f = tree.frame(child);
        if (f && inside(*f, x, y)) {
          next = child;
          frame = f;
          break;
        }
      }
      if (!next) return frame;
      current = next;
    }
    return std::nullopt;
  });
  ASSERT_TRUE(walked);
  EXPECT_EQ(*walked, (Rect{48, 98, 91, 10}));
  auto hit = on_tree(*runner_, [&](Tree& tree) -> std::optional<Rect> {
    Element app = tree.application(fixture_.pid);
    if (!app || !tree.set_timeout(app, Seconds(1))) return std::nullopt;
    AtPoint at = tree.element_at(app, static_cast<float>(x), static_cast<float>(y));
    if (at.status != AtPoint::Status::found) return std::nullopt;
    return tree.frame(at.element);
  });
  EXPECT_EQ(hit, walked);
}

}  // namespace
}  // namespace velmora::capture::accessibility
