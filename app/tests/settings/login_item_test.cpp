/*
 * Drives the Linux launch-at-login path from the text of one desktop entry up to a full settings
 * save. The lower tests check how the entry is worded, how XdgAutostart writes, recognises and
 * removes it in a temporary folder, and which folder the environment selects. The upper ones put
 * SystemLoginItemBackend over a counting fake, then over a real XdgAutostart inside
 * save_app_settings with a registry that refuses one shortcut. That last test judges the undo by
 * the files left on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "settings/linux/xdg_autostart.h"
#include "settings/settings_commands.h"
#include "settings_test_support.h"

namespace velmora::settings {
namespace {

using settings::testing::read_text;
using settings::testing::TempFolder;
using settings::testing::write_text;

// A lone backslash in the path becomes two by quoting and four in the file, while a double quote
// gains one backslash that then becomes two. A percent sign is doubled because a single one opens
// a field code in an Exec line, and it does not by itself call for quotes.
TEST(AutostartEntry, QuotesTheExecutableAsDesktopEntriesAsk) {
  struct Case {
    const char* executable;
    const char* exec_line;
  } cases[] = {
      {"/usr/bin/velmora", "Exec=/usr/bin/velmora"},
      {"/opt/My Apps/velmora", R"(Exec="/opt/My Apps/velmora")"},
      // Quoting escapes first, then the key-file layer doubles every backslash.
      {R"(/opt/a"b$c`d\e/velmora)", R"(Exec="/opt/a\\"b\\$c\\`d\\\\e/velmora")"},
      {"/opt/100%/velmora", "Exec=/opt/100%%/velmora"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    const std::string entry = autostart_entry(c.executable);
    EXPECT_EQ(entry, std::string("[Desktop Entry]\nType=Application\nName=Velmora\n") + c.exec_line +
                         "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  }
}

// The paths build on one another, so root must stay declared before folder, and folder before
// entry. Only the names are formed here: enable() has to cope with an autostart folder that does
// not exist yet.
class XdgAutostartTest : public ::testing::Test {
 protected:
  TempFolder root;
  std::filesystem::path folder = root / "autostart";
  std::filesystem::path entry = folder / "velmora.desktop";
};

TEST_F(XdgAutostartTest, EnableWritesTheEntryThatStatusRecognisesAndDisableRemovesIt) {
  for (const char* executable : {"/usr/bin/velmora", "/opt/My \"Apps\"/100%/velmora\\x"}) {
    SCOPED_TRACE(executable);
    XdgAutostart autostart(folder, executable);
    // The comparison holds only for a value of false, so a missing file must read as off and not
    // as an error.
    EXPECT_EQ(autostart.is_enabled(), false);
    ASSERT_TRUE(autostart.enable().has_value());
    EXPECT_EQ(read_text(entry), autostart_entry(executable));
    EXPECT_EQ(autostart.is_enabled(), true);
    // The write goes through this sibling name, and nothing of it may stay behind in the autostart
    // folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "velmora.desktop.tmp"));
    ASSERT_TRUE(autostart.disable().has_value());
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_TRUE(autostart.disable().has_value());  // already gone
    EXPECT_EQ(autostart.is_enabled(), false);
  }
}

TEST_F(XdgAutostartTest, StatusIsOffWhenTheDesktopSwitchedTheEntryOffOrItIsNotOurs) {
  const std::string ours = autostart_entry("/usr/bin/velmora");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool enabled;
  } cases[] = {
      {"ours", [&] { write_text(entry, ours); }, true},
      {"hidden", [&] { write_text(entry, ours + "Hidden=true\n"); }, false},
      {"hidden false", [&] { write_text(entry, ours + "Hidden=false\n"); }, true},
      {"switched off in the startup list",
       [&] { write_text(entry, "[Desktop Entry]\nExec=/usr/bin/velmora\nX-GNOME-Autostart-enabled=false\n"); }, false},
      {"another program", [&] { write_text(entry, autostart_entry("/usr/bin/other")); }, false},
      {"no Exec", [&] { write_text(entry, "[Desktop Entry]\nType=Application\n"); }, false},
      {"not a key file", [&] { write_text(entry, "garbage"); }, false},
      {"a link to our entry",
       [&] {
         // The target holds exactly our text, so the link itself is what makes the status off.
         write_text(root / "elsewhere.desktop", ours);
         std::filesystem::create_symlink(root / "elsewhere.desktop", entry);
       },
       false},
      {"a folder", [&] { std::filesystem::create_directory(entry); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty folder, since creating the link or the directory would fail or do
    // nothing on a leftover entry.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    c.arrange();
    EXPECT_EQ(XdgAutostart(folder, "/usr/bin/velmora").is_enabled(), c.enabled);
  }
}

TEST_F(XdgAutostartTest, FailuresAreLoginItemErrors) {
  XdgAutostart autostart(folder, "/usr/bin/velmora");
  // disable() must report a folder under the entry's name as an error, unlike a missing entry,
  // which counts as success.
  std::filesystem::create_directories(entry);  // a folder in the entry's place
  EXPECT_EQ(autostart.disable(), std::unexpected(LoginItemError::unavailable));
  std::filesystem::remove(entry);
  // A folder under the temporary name blocks the write, although the entry's own name is free
  // again.
  std::filesystem::create_directories(folder / "velmora.desktop.tmp");
  EXPECT_EQ(autostart.enable(), std::unexpected(LoginItemError::unavailable));
  EXPECT_EQ(XdgAutostart(folder, "velmora").enable(), std::unexpected(LoginItemError::unavailable));
}

TEST(AutostartFolder, FollowsXdgConfigHomeWhenItIsAbsolute) {
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  // The text is copied because a later setenv may invalidate the pointer that getenv returned.
  const std::string saved = saved_config ? saved_config : "";
  ::setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/home/u", 1);
  const std::filesystem::path home = std::getenv("HOME");
  ::setenv("XDG_CONFIG_HOME", "/custom/config", 1);
  EXPECT_EQ(autostart_folder_from_environment(), "/custom/config/autostart");
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  // A relative value is ignored as if the variable were unset, so the path falls back to .config
  // under HOME.
  EXPECT_EQ(autostart_folder_from_environment(), home / ".config" / "autostart");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(autostart_folder_from_environment(), home / ".config" / "autostart");
  // If the variable was unset at the start, the unsetenv above has already restored that state.
  if (saved_config) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

// Counts a call before deciding whether to refuse it, so refused calls are counted too. It reports
// itself as enabled from the start, which would expose a backend that skips calls on the strength
// of the status.
class CountingFacility final : public LaunchAtLoginFacility {
 public:
  std::expected<bool, LoginItemError> is_enabled() override { return true; }
  std::expected<void, LoginItemError> enable() override { return ++enables, result(); }
  std::expected<void, LoginItemError> disable() override { return ++disables, result(); }
  std::expected<void, LoginItemError> result() const {
    if (refuse) return std::unexpected(LoginItemError::unavailable);
    return {};
  }
  int enables = 0;
  int disables = 0;
  bool refuse = false;
};

TEST(SystemLoginItemBackend, CallsTheFacilityEveryTime) {
  CountingFacility facility;
  SystemLoginItemBackend backend(facility);
  EXPECT_TRUE(backend.set_enabled(true).has_value());
  EXPECT_TRUE(backend.set_enabled(true).has_value());
  EXPECT_TRUE(backend.set_enabled(false).has_value());
  EXPECT_EQ(facility.enables, 2);
  EXPECT_EQ(facility.disables, 1);
  facility.refuse = true;
  EXPECT_EQ(backend.set_enabled(true), std::unexpected(LoginItemError::unavailable));
  EXPECT_EQ(to_command_error(LoginItemError::unavailable),
            (settings::CommandError{settings::PublicErrorCode::lifecycleUnavailable,
                                    "Velmora could not safely update its lifecycle settings.", true}));
}

// The real autostart entry behind a save whose shortcut the desktop refuses.
class RefusingRegistry final : public settings::ShortcutRegistry {
 public:
  std::expected<void, settings::ShortcutError> replace_all(const settings::AppSettings& s) override {
    // Just this spelling is refused, so the same registry accepts the second save below.
    if (s.shortcuts[settings::ShortcutAction::record] == "Control+Alt+R") {
      return std::unexpected(settings::ShortcutError{settings::ShortcutError::Kind::RegistrationFailed,
                                                      "Alt+Control+R"});
    }
    return {};
  }
};
// This and the next two fakes accept whatever they are given, which leaves the registry as the one
// system step that can fail.
struct QuietTray final : settings::TrayMenu {
  std::expected<void, settings::ShortcutError> update(const settings::AppSettings&) override { return {}; }
};
struct QuietMenu final : settings::ApplicationMenu {
  std::expected<void, settings::ApplicationMenuFailure> update(settings::Language) override { return {}; }
};
struct QuietWindows final : settings::WindowEvents {
  void emit_to_all(std::string_view, const settings::Json&) override {}
};

TEST(LaunchAtLoginSave, ARefusedShortcutTakesTheAutostartEntryAwayAgain) {
  TempFolder root;
  auto store = std::move(settings::SettingsStore::load_or_default(root / "config").value());
  XdgAutostart autostart(root / "autostart", "/usr/bin/velmora");
  SystemLoginItemBackend login(autostart);
  RefusingRegistry registry;
  QuietTray tray;
  QuietMenu menu;
  QuietWindows windows;
  std::atomic<bool> ready{false};
  settings::SettingsContext context{*store, login, registry, tray, menu, windows, ready};
  const std::string before = read_text(store->path());

  settings::AppSettings next;
  next.launch_at_login = true;
  next.shortcuts[settings::ShortcutAction::record] = "Control+Alt+R";
  // The login item is switched before the shortcuts, so the entry has already been written when
  // the registry refuses. Its absence afterwards therefore shows that the undo step ran.
  auto refused = settings::save_app_settings(context, next);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, settings::PublicErrorCode::shortcutUnavailable);
  EXPECT_EQ(refused.error().message, "One or more shortcuts are unavailable. The previous shortcuts are still active.");
  EXPECT_FALSE(std::filesystem::exists(autostart.entry_path()));
  EXPECT_EQ(read_text(store->path()), before);

  // The second save reuses the same store. Had the refused save left launch_at_login on in memory,
  // this one would see no change, skip the login item and leave no entry.
  next.shortcuts[settings::ShortcutAction::record] = "Control+Shift+R";
  ASSERT_TRUE(settings::save_app_settings(context, next).has_value());
  EXPECT_EQ(autostart.is_enabled(), true);
}

}  // namespace
}  // namespace velmora::settings
