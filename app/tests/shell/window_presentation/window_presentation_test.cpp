// The readiness handshake against a fake shell and a hand-fired timer: a window
// appears only once it was asked for and its page rendered (or the fallback
// fired), and tokens belong to one build of one window.

#include <gtest/gtest.h>

#include "fake_presentation_shell.h"
#include "shell/window_presentation/window_presentation.h"

namespace velmora::shell::window_presentation {
namespace {

using bridge::WindowReadyError;
using testing::FakePresentationShell;

// Dock tasks are queued here instead of run at once, so a test can tell what a call does itself
// from what it leaves to the dock's posted work.
struct Fixture {
  FakePresentationShell shell;
  std::vector<dock::ActivationPolicy> applied;
  std::vector<std::function<void()>> posted;
  dock::Dock dock{[this](std::function<void()> task) {
                    posted.push_back(std::move(task));
                    return true;
                  },
                  [this](dock::ActivationPolicy policy) { applied.push_back(policy); }};
  std::optional<settings::AppSettings> settings = settings::AppSettings{};
  WindowPresentation presentation{shell, dock, [this] { return settings; }};

  // Goes through presentation and not straight to the shell, because only that creates a record
  // with a token. value() throws when there is no record, so use this only where the build should
  // succeed.
  std::string build(const std::string& label) {
    shell::WindowOptions options;
    options.label = label;
    EXPECT_TRUE(presentation.build_interactive_window(options));
    return presentation.record(label).value().token;
  }
  bool visible(const std::string& label) { return shell.windows.at(label).visible; }
  void run_posted() {
    // Moved out before the loop because a running task may post another one; that one waits for
    // the next call.
    auto due = std::move(posted);
    posted.clear();
    for (auto& task : due) task();
  }
};

TEST(WindowPresentation, ShownOnlyOnceBothRequestedAndReady) {
  // Asked first, ready later.
  Fixture f;
  std::string token = f.build("settings");
  ASSERT_TRUE(f.presentation.present_interactive_window("settings"));
  EXPECT_FALSE(f.visible("settings"));
  EXPECT_TRUE(f.presentation.interactive_window_ready("settings", token, false));
  EXPECT_TRUE(f.visible("settings"));
  // After the token come two flags: the page is ready, and a request is still waiting. Showing the
  // window has used the request up, so the second is false.
  EXPECT_EQ(f.presentation.record("settings"), (FirstPresentation{token, true, false}));

  // Ready first, asked later: shown at the request.
  std::string history = f.build("history");
  EXPECT_TRUE(f.presentation.interactive_window_ready("history", history, false));
  EXPECT_FALSE(f.visible("history"));
  ASSERT_TRUE(f.presentation.present_interactive_window("history"));
  EXPECT_TRUE(f.visible("history"));

  // The handshake is idempotent and shows nothing more.
  f.shell.log.clear();
  // A repeated report may still change the background, here to dark, but the empty log shows that
  // the window is not shown or focused a second time.
  EXPECT_TRUE(f.presentation.interactive_window_ready("settings", token, true));
  EXPECT_EQ(f.shell.windows.at("settings").background, kDarkBackground);
  EXPECT_TRUE(f.shell.log.empty());
}

TEST(WindowPresentation, OneFallbackFromTheFirstRequestShowsASilentPage) {
  Fixture f;
  std::string token = f.build("history");
  ASSERT_TRUE(f.presentation.present_interactive_window("history"));
  ASSERT_TRUE(f.presentation.present_interactive_window("history"));
  // The second request finds the first one still waiting and must not start its own timer, or the
  // wait would no longer count from the first request.
  ASSERT_EQ(f.shell.timers.size(), 1u);
  EXPECT_EQ(f.shell.timers[0].first, kPresentationFallback);
  EXPECT_FALSE(f.visible("history"));
  f.shell.fire_timers();
  EXPECT_TRUE(f.visible("history"));
  // The fallback marks the window as ready although no page reported, so the record looks just as
  // it does after a real handshake.
  EXPECT_EQ(f.presentation.record("history"), (FirstPresentation{token, true, false}));
  // Later requests are immediate.
  ASSERT_TRUE(f.presentation.present_interactive_window("history"));
  EXPECT_TRUE(f.shell.timers.empty());
}

TEST(WindowPresentation, TokensBelongToOneBuildOfOneWindow) {
  Fixture f;
  std::string old_token = f.build("settings");
  ASSERT_TRUE(f.presentation.present_interactive_window("settings"));
  // Erased behind presentation's back, so the first build's record and its queued fallback are
  // both still there when the label is built again.
  f.shell.windows.erase("settings");
  std::string new_token = f.build("settings");
  ASSERT_NE(old_token, new_token);
  std::string other = f.build("history");
  // Taken after the second build. Each refused report below has to leave this record untouched, so
  // a wrong token cannot mark the window ready.
  const FirstPresentation before = f.presentation.record("settings").value();

  struct Case {
    const char* name;
    std::string label;
    std::string token;
  };
  // A token has 36 characters, so the length rows are one short and one over. The last row has a
  // genuine token under a label without a record, which shows that label and token must match
  // together.
  const Case cases[] = {
      {"the earlier build's token", "settings", old_token},
      {"another window's token", "settings", other},
      {"35 characters", "settings", new_token.substr(0, 35)},
      {"37 characters", "settings", new_token + "0"},
      {"a window that was never built", "pin-1", new_token},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f.presentation.interactive_window_ready(c.label, c.token, false).error(),
              WindowReadyError::window_ready_invalid);
    EXPECT_EQ(f.presentation.record("settings"), before);
  }
  // The first build's fallback finds another window under the label and does nothing.
  f.shell.fire_timers();
  EXPECT_FALSE(f.visible("settings"));
  EXPECT_EQ(f.presentation.record("settings"), before);

  // Before any interactive window exists there is no readiness at all.
  Fixture empty;
  EXPECT_EQ(empty.presentation.interactive_window_ready("settings", new_token, false).error(),
            WindowReadyError::window_ready_invalid);
}

TEST(WindowPresentation, BootstrapCarriesTheStoredThemeAndLanguage) {
  // A fixed token lets the whole script be compared character by character, including the order of
  // the keys and the closing semicolon.
  const std::string token = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
  EXPECT_EQ(bootstrap_script(settings::Language::system, settings::Theme::system, token),
            "window.__VELMORA_WINDOW_BOOTSTRAP__ = "
            R"({"language":"system","schemaVersion":1,"theme":"system","token":")" + token + R"("};)");
  EXPECT_EQ(bootstrap_script(settings::Language::zhCN, settings::Theme::dark, token),
            "window.__VELMORA_WINDOW_BOOTSTRAP__ = "
            R"({"language":"zh-CN","schemaVersion":1,"theme":"dark","token":")" + token + R"("};)");

  struct Case {
    const char* name;
    std::optional<settings::AppSettings> settings;
    bool dark_desktop;
    std::string label;
    std::string language;
    std::string theme;
    Rgba background;
  };
  settings::AppSettings french_dark;
  french_dark.language = settings::Language::fr;
  french_dark.theme = settings::Theme::dark;
  settings::AppSettings light;
  light.theme = settings::Theme::light;
  // The script carries the stored choice while the background carries its outcome: on a dark
  // desktop the theme stays "system" but the colour is already dark. Missing settings behave like
  // the defaults, and a pin keeps its own colour whatever the theme.
  const Case cases[] = {
      {"defaults on a light desktop", settings::AppSettings{}, false, "settings", "system", "system", kLightBackground},
      {"defaults on a dark desktop", settings::AppSettings{}, true, "settings", "system", "system", kDarkBackground},
      {"unreadable settings", std::nullopt, false, "history", "system", "system", kLightBackground},
      {"stored dark and French", french_dark, false, "history", "fr", "dark", kDarkBackground},
      {"light beats a dark desktop", light, true, "history", "system", "light", kLightBackground},
      {"pins are always blue-black", light, false, "pin-7", "system", "light", kPinBackground},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // Settings and desktop colour are read while the window is built, so both have to be in place
    // before build is called.
    f.settings = c.settings;
    f.shell.dark_desktop = c.dark_desktop;
    std::string token_of = f.build(c.label);
    const testing::FakeWindow& window = f.shell.windows.at(c.label);
    // The expected script is put together with the token from the record, which proves that the
    // page is given the very token it must later send back.
    EXPECT_EQ(window.options.bootstrap_script,
              "window.__VELMORA_WINDOW_BOOTSTRAP__ = {\"language\":\"" + c.language +
                  "\",\"schemaVersion\":1,\"theme\":\"" + c.theme + "\",\"token\":\"" + token_of + "\"};");
    EXPECT_EQ(window.background, c.background);
    EXPECT_EQ(token_of.size(), 36u);
  }
}

TEST(WindowPresentation, FailuresLeaveNoRecordOrRestoreTheRequest) {
  // A build that fails leaves no record; a colour that fails also destroys the window.
  for (const char* failing : {"build", "set_background"}) {
    SCOPED_TRACE(failing);
    Fixture f;
    // With "set_background" the window already exists when the failure comes, so finding no window
    // below means that it was destroyed again.
    f.shell.failing = {failing};
    shell::WindowOptions options;
    options.label = "settings";
    EXPECT_FALSE(f.presentation.build_interactive_window(options));
    EXPECT_FALSE(f.presentation.record("settings"));
    EXPECT_FALSE(f.shell.has_window("settings"));
  }

  // Showing fails after a valid token: the request stays, so the fallback retries,
  // and the window owns nothing in the dock while it is hidden.
  Fixture f;
  std::string token = f.build("settings");
  ASSERT_TRUE(f.presentation.present_interactive_window("settings"));
  // Switched on only after the request, so the valid token is what sets off the failing show.
  f.shell.failing = {"show"};
  EXPECT_EQ(f.presentation.interactive_window_ready("settings", token, false).error(),
            WindowReadyError::window_presentation_failed);
  // Ready stays true and so does the waiting request. The timer started by the request is still
  // queued, and the fallback needs that request to know that the window should be shown.
  EXPECT_EQ(f.presentation.record("settings"), (FirstPresentation{token, true, true}));
  f.run_posted();
  // Only the last policy counts, since the posted tasks may apply several. It is accessory because
  // a window that failed to show must not keep the application in the dock.
  EXPECT_EQ(f.applied.back(), dock::ActivationPolicy::accessory);
  f.shell.failing.clear();
  f.shell.fire_timers();
  EXPECT_TRUE(f.visible("settings"));
  f.run_posted();
  EXPECT_EQ(f.applied.back(), dock::ActivationPolicy::regular);
}

TEST(WindowPresentation, PresentingPlacesRegistersAndFocuses) {
  Fixture f;
  std::string token = f.build("coordinator");
  // Far to the left of the only monitor, so that presenting has to move the window. A window that
  // was visible enough would leave no "move" line in the log.
  f.shell.windows.at("coordinator").position = {-5000, 0};
  // Ready comes before the request, so the request alone does all the work and the log below holds
  // one whole presentation.
  ASSERT_TRUE(f.presentation.interactive_window_ready("coordinator", token, false));
  f.shell.log.clear();
  ASSERT_TRUE(f.presentation.present_interactive_window("coordinator"));
  // The order matters: workspace and position are settled before the window is shown, so it does
  // not appear in the wrong place first, and focus comes last because it needs a visible window.
  EXPECT_EQ(f.shell.log, (std::vector<std::string>{"workspace coordinator", "move coordinator", "show coordinator",
                                                   "unminimize coordinator", "focus_step coordinator",
                                                   "focus coordinator"}));
  // This is the centred corner of an 800 x 600 window: (1440 - 800) / 2 = 320 and (900 - 600) / 2
  // = 150, without the lift that a newly fitted window gets.
  EXPECT_EQ(f.shell.windows.at("coordinator").position, (PhysicalPoint{320, 150}));
  // The posted tasks are not run in this test, so the dock's state has to change within the
  // presenting call itself.
  EXPECT_TRUE(f.dock.state().policy() == dock::ActivationPolicy::regular);

  // A history editor is a window owner and an editor owner.
  std::string editor = f.build("history-editor-1");
  ASSERT_TRUE(f.presentation.interactive_window_ready("history-editor-1", editor, false));
  ASSERT_TRUE(f.presentation.present_interactive_window("history-editor-1"));
  // Both windows were built and presented in the same way, so the label is all that makes one of
  // them an editor.
  EXPECT_TRUE(f.dock.is_editor("history-editor-1"));
  EXPECT_FALSE(f.dock.is_editor("coordinator"));
}

TEST(WindowPresentation, CancellingDestroysOnlyWindowsStillWaiting) {
  Fixture f;
  f.build("history");         // asked for, not rendered
  f.build("settings");        // never asked for
  std::string pin = f.build("pin-1");  // rendered and shown
  ASSERT_TRUE(f.presentation.present_interactive_window("history"));
  ASSERT_TRUE(f.presentation.interactive_window_ready("pin-1", pin, false));
  ASSERT_TRUE(f.presentation.present_interactive_window("pin-1"));
  // Waiting means asked for and not yet shown. "settings" was never asked for and "pin-1" has
  // already been shown, so only "history" qualifies.
  f.presentation.cancel_pending_windows();
  EXPECT_FALSE(f.shell.has_window("history"));
  EXPECT_TRUE(f.shell.has_window("settings"));
  EXPECT_TRUE(f.shell.has_window("pin-1"));
  // The destroyed window's record goes with the shell's destroy report; its
  // fallback then finds nothing.
  f.presentation.forget_window("history");
  EXPECT_FALSE(f.presentation.record("history"));
  f.shell.fire_timers();
  EXPECT_FALSE(f.shell.has_window("history"));
}

}  // namespace
}  // namespace velmora::shell::window_presentation
