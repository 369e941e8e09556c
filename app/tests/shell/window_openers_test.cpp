// The window openers against a fake shell: reuse, titles, sizes, the settings
// requests and what the window commands do to a calling coordinator.

#include <gtest/gtest.h>

#include <set>

#include "shell/window_openers.h"
#include "window_presentation/fake_presentation_shell.h"

namespace velmora::shell {
namespace {

using window_presentation::LogicalSize;
using window_presentation::PhysicalPoint;
using window_presentation::testing::FakePresentationShell;

// The members are built in the order they are declared, and later ones are handed the earlier
// ones: presentation needs shell and dock, and openers needs presentation. The hooks capture this,
// so a fixture must stay where it was created and not be copied or moved.
struct Fixture {
  FakePresentationShell shell;
  // Dock tasks run inside the call that posts them and report success, so nothing is left pending
  // when an opener returns.
  dock::Dock dock{[](std::function<void()> task) {
                    task();
                    return true;
                  },
                  [](dock::ActivationPolicy) {}};
  // Optional so that a test can reset it and see what the openers do when no settings are
  // available.
  std::optional<settings::AppSettings> settings = settings::AppSettings{};
  window_presentation::WindowPresentation presentation{shell, dock, [this] { return settings; }};
  std::vector<std::string> events;
  std::vector<std::string> closes;
  WindowOpeners openers{shell, presentation,
                        OpenerHooks{[this] { return settings; },
                                    [this](const std::string& label, const std::string& event, core::json::Json p) {
                                      // One line per event: window label, event name, then the
                                      // payload as JSON. A string payload therefore keeps its
                                      // quotes and an empty one reads null.
                                      events.push_back(label + " " + event + " " + p.dump());
                                    },
                                    [this](const std::string& label) { closes.push_back(label); }}};
};

TEST(WindowOpeners, EachWindowIsBuiltOnceWithItsRouteTitleAndSize) {
  struct Case {
    const char* label;
    std::function<std::expected<void, bridge::CommandError>(WindowOpeners&)> open;
    std::string url;
    std::string title;
    LogicalSize size;
    LogicalSize min_size;
    PhysicalPoint position;
  };
  // The positions follow from the fake's 1440 x 900 monitor at scale 1. For "history", x is (1440
  // - 1040) / 2 = 200, and y is (900 - 720) / 2 = 90 less 20, which gives 70.
  const Case cases[] = {
      {"history", [](WindowOpeners& o) { return o.open_history_window(); },
       "velmora://localhost/index.html?view=history", "Velmora History", {1040, 720}, {760, 520}, {200, 70}},
      {"history-quick", [](WindowOpeners& o) { return o.open_quick_history_window(); },
       "velmora://localhost/index.html?view=history&quick=1", "Velmora History", {620, 480}, {420, 320}, {410, 190}},
      {"settings", [](WindowOpeners& o) { return o.open_settings_window_route("index.html?view=settings", {}); },
       "velmora://localhost/index.html?view=settings", "Velmora Settings", {760, 700}, {680, 560}, {340, 80}},
      {"coordinator", [](WindowOpeners& o) { return o.show_coordinator(); }, "velmora://localhost/index.html",
       "Velmora", {440, 520}, {360, 360}, {500, 170}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    ASSERT_TRUE(c.open(f.openers));
    auto& window = f.shell.windows.at(c.label);
    EXPECT_EQ(window.options.url, c.url);
    EXPECT_EQ(window.options.title, c.title);
    EXPECT_EQ(window.size, c.size);
    EXPECT_EQ(window.min_size, c.min_size);
    EXPECT_EQ(window.position, c.position);
    EXPECT_FALSE(window.visible);  // until its page answers, or the fallback

    // The second time only presents: no second build, no new size.
    window.size = {500, 400};
    // No page reports itself ready in this test, so the fallback timer is what makes the window
    // visible before the second open.
    f.shell.fire_timers();
    ASSERT_TRUE(c.open(f.openers));
    EXPECT_EQ(f.shell.windows.size(), 1u);
    // An open that fitted the window again would put the table's size back in place of 500 x 400.
    EXPECT_EQ(f.shell.windows.at(c.label).size, (LogicalSize{500, 400}));
    EXPECT_TRUE(f.shell.windows.at(c.label).visible);
  }
}

TEST(WindowOpeners, TitlesFollowTheLanguageSetting) {
  Fixture f;
  f.settings->language = settings::Language::ja;
  ASSERT_TRUE(f.openers.open_history_window());
  EXPECT_EQ(f.shell.windows.at("history").options.title, "Velmora 履歴");
  EXPECT_EQ(f.openers.editor_window_title(), "Velmora エディタ");
  // Titles asked for from here on are English although Japanese was set before, so the language
  // has to be looked up for each title and not remembered.
  f.settings.reset();
  ASSERT_TRUE(f.openers.open_settings_window_route("index.html?view=settings", {}));
  EXPECT_EQ(f.shell.windows.at("settings").options.title, "Velmora Settings");
  EXPECT_EQ(f.openers.recording_window_title(), "Velmora Recording");
}

// A request reaches the page by one of two ways, never both: a new window has it in its URL, while
// a window that is already open keeps its page and is sent an event.
TEST(WindowOpeners, AnOpenSettingsWindowGetsTheRequestANewOneItsRoute) {
  Fixture f;
  SettingsRouteRequest shortcuts{SettingsRouteRequest::Section{"shortcuts"}};
  ASSERT_TRUE(f.openers.open_settings_window_route("index.html?view=settings&section=shortcuts", shortcuts));
  EXPECT_EQ(f.shell.windows.at("settings").options.url, "velmora://localhost/index.html?view=settings&section=shortcuts");
  EXPECT_TRUE(f.events.empty());
  // The same call as before now finds the window open, so it must produce the first event in the
  // list below.
  ASSERT_TRUE(f.openers.open_settings_window_route("index.html?view=settings&section=shortcuts", shortcuts));
  ASSERT_TRUE(f.openers.open_settings_window_route("index.html?view=settings&section=updates&check=1",
                                                   {SettingsRouteRequest::Update{}}));
  // An empty request only brings the window forward, so three calls on the open window leave two
  // events.
  ASSERT_TRUE(f.openers.open_settings_window_route("index.html?view=settings", {}));
  EXPECT_EQ(f.events, (std::vector<std::string>{"settings settings-section-requested \"shortcuts\"",
                                                 "settings settings-update-requested null"}));
}

TEST(WindowOpeners, CommandsDestroyACallingCoordinatorOnlyAfterSuccess) {
  struct Case {
    const char* name;
    std::string caller;
    std::set<std::string> failing;
    bool ok;
    bool coordinator_left;
  };
  // The two failures strike at different moments. With "build" the history window never comes to
  // exist; with "set_inner_size" it is already there and has to be taken down again.
  const Case cases[] = {
      {"from the coordinator", "coordinator", {}, true, false},
      {"from the settings window", "settings", {}, true, true},
      {"history cannot be opened", "coordinator", {"build"}, false, true},
      {"history cannot be fitted", "coordinator", {"set_inner_size"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The coordinator has to be open before the failures are switched on, or it would fail itself
    // and the history window would never be tried.
    ASSERT_TRUE(f.openers.show_coordinator_window());
    f.shell.failing = c.failing;
    auto shown = f.openers.show_history(c.caller);
    EXPECT_EQ(shown.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(shown.error().to_json(), bridge::CommandError(bridge::PublicErrorCode::history_unavailable,
                                                                "The capture history window could not be opened.",
                                                                true)
                                             .to_json());
      // Nothing half-built stays behind.
      EXPECT_FALSE(f.shell.has_window("history"));
    }
    // The caller goes away only once its replacement is open. After a failure it stays, so the
    // user still has a window to try again from.
    EXPECT_EQ(f.shell.has_window("coordinator"), c.coordinator_left);
  }
  Fixture f;
  // The same failed build is reported differently by each command: show_settings is checked by its
  // code and show_recovery_center by its message.
  f.shell.failing = {"build"};
  EXPECT_EQ(f.openers.show_settings("coordinator").error().to_json()["code"], "settingsInvalid");
  EXPECT_EQ(f.openers.show_recovery_center().error().to_json()["message"], "The recovery center could not be opened.");
}

// Fitting happens after the build, so a failure there leaves a real window behind unless
// show_coordinator destroys it.
TEST(WindowOpeners, ACoordinatorThatCannotBeFittedIsNotLeftBehind) {
  Fixture f;
  f.shell.failing = {"set_inner_size"};
  auto shown = f.openers.show_coordinator();
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), bridge::CommandError(bridge::PublicErrorCode::internal,
                                                  "The capture controls could not be opened.", true));
  EXPECT_FALSE(f.shell.has_window("coordinator"));
  f.shell.failing.clear();
  // The first call builds afresh and the second finds that window. Had the unfitted window stayed,
  // the first call would have taken it for an open one and never given it its size.
  ASSERT_TRUE(f.openers.show_coordinator());
  ASSERT_TRUE(f.openers.show_coordinator());
  EXPECT_TRUE(f.shell.has_window("coordinator")) << "the open window is brought forward, not built again";
}

TEST(WindowOpeners, RecordingBorderIsClosedOnlyWhenItExists) {
  Fixture f;
  f.openers.close_recording_border_window();
  EXPECT_TRUE(f.closes.empty());
  // Built directly on the fake shell, without the openers, since closing only needs the label to
  // be known there. The close itself arrives through the hook, which records the label.
  shell::WindowOptions border;
  border.label = "recording-border";
  ASSERT_TRUE(f.shell.build(border));
  f.openers.close_recording_border_window();
  EXPECT_EQ(f.closes, std::vector<std::string>{"recording-border"});
}

}  // namespace
}  // namespace velmora::shell
