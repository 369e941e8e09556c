// The application menu as data: its six submenus in five languages, the four own
// items that follow the recording state, and the store that keeps the items of
// the installed menu.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "lifecycle/application_menu/application_menu.h"

namespace velmora::lifecycle::application_menu {
namespace {

using shell::NativeLanguage;

// One line per entry: "own id text [accel] (off)", "std text", "---".
std::vector<std::string> lines(const Submenu& submenu) {
  // The heading carries the submenu's id and title, so these are compared along with its entries.
  std::vector<std::string> out{submenu.id + ": " + submenu.title};
  for (const MenuEntry& entry : submenu.entries) {
    switch (entry.kind) {
      case MenuEntry::Kind::separator: out.push_back("---"); break;
      case MenuEntry::Kind::standard: out.push_back("std " + entry.text); break;
      case MenuEntry::Kind::own:
        // The accelerator and the "(off)" mark are added only when they apply, so an enabled item
        // without a shortcut is just its id and text.
        out.push_back("own " + entry.id + " " + entry.text + (entry.accelerator.empty() ? "" : " [" + entry.accelerator + "]") +
                      (entry.enabled ? "" : " (off)"));
        break;
    }
  }
  return out;
}

// Joins the submenus in bar order, so one comparison covers order, separators and wording
// together.
std::vector<std::string> lines(const MenuBar& bar) {
  std::vector<std::string> out;
  for (const Submenu& submenu : bar.submenus) {
    auto more = lines(submenu);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

TEST(ApplicationMenuModel, EnglishMenuBar) {
  // No line ends in "(off)" because the menu is described as not recording. Close Window is listed
  // twice on purpose, under File and under Window.
  const std::vector<std::string> expected = {
      "application-menu: Velmora",
      "std About Velmora",
      "own application-check-for-updates Check for Updates…",
      "---",
      "own application-settings Settings… [CmdOrCtrl+,]",
      "---",
      "std Services",
      "---",
      "std Hide Velmora",
      "std Hide Others",
      "---",
      "std Quit Velmora",
      "file-menu: File",
      "std Close Window",
      "edit-menu: Edit",
      "std Undo",
      "std Redo",
      "---",
      "std Cut",
      "std Copy",
      "std Paste",
      "std Select All",
      "view-menu: View",
      "std Enter Full Screen",
      "window-menu: Window",
      "std Minimize",
      "std Zoom",
      "---",
      "std Close Window",
      "help-menu: Help",
      "own application-keyboard-shortcuts Keyboard Shortcuts…",
      "own application-diagnostics Diagnostics…",
  };
  EXPECT_EQ(lines(describe_menu(NativeLanguage::en, {}, false)), expected);
}

TEST(ApplicationMenuModel, EachLanguageHasItsOwnColumn) {
  struct Case {
    NativeLanguage language;
    std::vector<std::string> texts;  // submenu titles, then a few items
  };
  // Each row has ten texts in the order the loop gathers them: six submenu titles, then About,
  // Settings, Copy and Diagnostics.
  const std::vector<Case> cases = {
      {NativeLanguage::zh_cn, {"Velmora", "文件", "编辑", "显示", "窗口", "帮助", "关于 Velmora", "设置…", "拷贝", "诊断…"}},
      {NativeLanguage::ja,
       {"Velmora", "ファイル", "編集", "表示", "ウインドウ", "ヘルプ", "Velmora について", "設定…", "コピー", "診断…"}},
      {NativeLanguage::fr,
       {"Velmora", "Fichier", "Édition", "Présentation", "Fenêtre", "Aide", "À propos de Velmora", "Réglages…", "Copier",
        "Diagnostics…"}},
      {NativeLanguage::es,
       {"Velmora", "Archivo", "Edición", "Presentación", "Ventana", "Ayuda", "Acerca de Velmora", "Ajustes…", "Copiar",
        "Diagnóstico…"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.language));
    MenuBar bar = describe_menu(c.language, {}, false);
    std::vector<std::string> texts;
    for (const Submenu& submenu : bar.submenus) texts.push_back(submenu.title);
    // The positions count separators: in the first submenu About is 0, the update check 1, the
    // separator 2 and Settings 3. Copy is 4 in the Edit submenu for the same reason. Adding or
    // moving an entry means changing these numbers.
    texts.push_back(bar.submenus[0].entries[0].text);
    texts.push_back(bar.submenus[0].entries[3].text);
    texts.push_back(bar.submenus[2].entries[4].text);
    texts.push_back(bar.submenus[5].entries[1].text);
    EXPECT_EQ(texts, c.texts);
  }
}

TEST(ApplicationMenuModel, EllipsisIsOneCharacterAndCloseWindowIsShared) {
  for (auto language : {NativeLanguage::en, NativeLanguage::zh_cn, NativeLanguage::ja, NativeLanguage::fr,
                        NativeLanguage::es}) {
    MenuBar bar = describe_menu(language, {}, false);
    for (const Submenu& submenu : bar.submenus) {
      for (const MenuEntry& entry : submenu.entries) {
        // Only the application's own items must end in an ellipsis; standard ones such as Copy
        // have none.
        if (entry.kind != MenuEntry::Kind::own) continue;
        SCOPED_TRACE(entry.text);
        EXPECT_TRUE(entry.text.ends_with("\u2026"));
        // Guards against three full stops in place of the single character.
        EXPECT_EQ(entry.text.find("..."), std::string::npos);
      }
    }
    // Entry 0 of File and entry 3 of Window, after Minimize, Zoom and a separator, are both Close
    // Window and must read alike in every language.
    EXPECT_EQ(bar.submenus[1].entries[0].text, bar.submenus[4].entries[3].text);
  }
}

TEST(ApplicationMenuModel, RecordingDisablesOnlyTheFourOwnItems) {
  MenuBar bar = describe_menu(NativeLanguage::en, {}, true);
  std::vector<std::string> disabled;
  for (const Submenu& submenu : bar.submenus) {
    for (const MenuEntry& entry : submenu.entries) {
      // Looks at entries of every kind, so a standard item or separator that was disabled would
      // show up as an extra element and fail the comparison.
      if (!entry.enabled) disabled.push_back(entry.id);
    }
  }
  // The order counts as well: the ids must stand in the menu in the same order as in kOwnItemIds.
  EXPECT_EQ(disabled, std::vector<std::string>(kOwnItemIds.begin(), kOwnItemIds.end()));
}

// Realises menus as data and hands out items that record their state.
class FakeItem final : public MenuItemHandle {
 public:
  explicit FakeItem(bool enabled) : enabled(enabled) {}
  void set_enabled(bool value) override { enabled = value; }
  bool enabled;
};

// Carries the description through the opaque menu type, so install can recover what realise was
// given.
class FakeRealised final : public RealisedMenu {
 public:
  explicit FakeRealised(MenuBar bar) : bar(std::move(bar)) {}
  MenuBar bar;
};

// Stands in for the native menu in both steps of an update. realise turns a description into a
// menu and four item handles, and install takes the menu over. Each step can be made to fail on
// its own, and the public fields show what got through.
class FakeMenuShell final : public MenuShell {
 public:
  bool realise_fails = false;
  bool install_fails = false;
  std::vector<MenuBar> realised;
  std::optional<MenuBar> installed;
  std::vector<std::shared_ptr<FakeItem>> last_items;

  std::expected<BuiltMenu, MenuError> realise(const MenuBar& bar) override {
    // Fails before anything is recorded, so last_items still holds the handles of the previous
    // build.
    if (realise_fails) return std::unexpected(MenuError::create_failed);
    realised.push_back(bar);
    BuiltMenu built;
    // Drops only this list's references; handles held by the store or copied by a test stay alive.
    last_items.clear();
    for (std::size_t i = 0; i < kOwnItemIds.size(); ++i) {
      // Starts as false, so an own item absent from the description would look disabled and be
      // noticed.
      bool enabled = false;
      for (const Submenu& submenu : bar.submenus) {
        for (const MenuEntry& entry : submenu.entries) {
          if (entry.id == kOwnItemIds[i]) enabled = entry.enabled;
        }
      }
      auto item = std::make_shared<FakeItem>(enabled);
      last_items.push_back(item);
      // The test's list and the built menu share the same item, so a change made through the store
      // can be seen in last_items.
      built.items.items[i] = item;
    }
    built.menu = std::make_unique<FakeRealised>(bar);
    return built;
  }
  std::expected<void, MenuError> install(std::unique_ptr<RealisedMenu> menu) override {
    if (install_fails) return std::unexpected(MenuError::install_failed);
    // The cast is unchecked and relies on realise making only FakeRealised menus. The description
    // is copied because the menu itself is destroyed on return.
    installed = static_cast<FakeRealised&>(*menu).bar;
    return {};
  }
};

std::vector<bool> states(const std::vector<std::shared_ptr<FakeItem>>& items) {
  std::vector<bool> out;
  for (const auto& item : items) out.push_back(item->enabled);
  return out;
}

// Makes LANG the only language variable for the object's lifetime. The environment belongs to the
// whole process, so the earlier values must be put back for later tests.
class ScopedLanguageHint {
 public:
  explicit ScopedLanguageHint(const char* value) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      // The old value is copied into a string before the variable is removed. The other three must
      // go because they normally take precedence over LANG.
      if (const char* old = ::getenv(name)) saved_.emplace_back(name, old);
      ::unsetenv(name);
    }
    ::setenv("LANG", value, 1);
  }
  ~ScopedLanguageHint() {
    ::unsetenv("LANG");
    // LANG was cleared just before, so it ends up unset if it was unset at the start; only
    // variables that had a value are set again.
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(ApplicationMenuUpdate, BuildsInTheResolvedLanguageAndFollowsTheRecordingState) {
  struct Case {
    const char* hint;
    settings::Language setting;
    std::string help_title;
  };
  // With the system setting the hint decides: Japanese is supported, while German is not and falls
  // back to English. An explicit setting of French wins over the Japanese hint.
  const std::vector<Case> cases = {
      {"ja_JP.UTF-8", settings::Language::system, "ヘルプ"},
      {"de_DE.UTF-8", settings::Language::system, "Help"},
      {"ja_JP.UTF-8", settings::Language::fr, "Aide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    // Must be in place before the update, which resolves the language, and lasts until the end of
    // this pass of the loop.
    ScopedLanguageHint hint(c.hint);
    FakeMenuShell shell;
    ApplicationMenuStore store;
    ASSERT_TRUE(update_application_menu(shell, {"Velmora", "1.2.3", std::nullopt, std::nullopt}, &store, nullptr, c.setting));
    ASSERT_TRUE(shell.installed);
    // Submenu 5 is Help, whose title differs between the languages used here.
    EXPECT_EQ(shell.installed->submenus[5].title, c.help_title);
    EXPECT_EQ(shell.installed->about, (AboutMetadata{"Velmora", "1.2.3", std::nullopt, std::nullopt}));
  }
}

TEST(ApplicationMenuUpdate, TheStoreFollowsRecordingForTheInstalledMenuOnly) {
  FakeMenuShell shell;
  ApplicationMenuStore store;

  // Before any update the store holds nothing and a state change does nothing.
  set_application_menu_recording_state(&store, true);
  // A null store is accepted and ignored, so callers need not check for one.
  set_application_menu_recording_state(nullptr, true);

  // Saved during a recording: the new items start disabled.
  ASSERT_TRUE(update_application_menu(shell, {}, &store, [] { return true; }, settings::Language::en));
  // Copies the list of handles, because the next realise clears last_items. The items themselves
  // are shared, so later changes still show.
  auto first = shell.last_items;
  EXPECT_EQ(states(first), (std::vector<bool>{false, false, false, false}));
  set_application_menu_recording_state(&store, false);
  EXPECT_EQ(states(first), (std::vector<bool>{true, true, true, true}));

  // A rebuild replaces the handles: the old items no longer follow.
  ASSERT_TRUE(update_application_menu(shell, {}, &store, [] { return false; }, settings::Language::es));
  // The callback now returns false, so the recording state is asked again at each rebuild.
  auto second = shell.last_items;
  set_application_menu_recording_state(&store, true);
  EXPECT_EQ(states(second), (std::vector<bool>{false, false, false, false}));
  // The first items keep the enabled state they were given above, which shows that the store has
  // let go of them.
  EXPECT_EQ(states(first), (std::vector<bool>{true, true, true, true}));
}

TEST(ApplicationMenuUpdate, ABuildFailureChangesNothingAnInstallFailureKeepsTheNewItems) {
  FakeMenuShell shell;
  ApplicationMenuStore store;
  ASSERT_TRUE(update_application_menu(shell, {}, &store, nullptr, settings::Language::en));
  // Kept to tell the handles of the installed English menu from those built later.
  auto installed = shell.last_items;

  shell.realise_fails = true;
  EXPECT_EQ(update_application_menu(shell, {}, &store, nullptr, settings::Language::fr).error(),
            MenuError::create_failed);
  // The French build never reached install, so the English menu is still in place.
  EXPECT_EQ(shell.installed->submenus[1].title, "File");
  set_application_menu_recording_state(&store, true);
  // The store also kept its old handles: the installed items still react to a recording.
  EXPECT_EQ(states(installed), (std::vector<bool>{false, false, false, false}));

  shell.realise_fails = false;
  shell.install_fails = true;
  // This time realise succeeds, so there are new handles although the menu never gets installed.
  EXPECT_EQ(update_application_menu(shell, {}, &store, nullptr, settings::Language::fr).error(),
            MenuError::install_failed);
  auto uninstalled = shell.last_items;
  set_application_menu_recording_state(&store, false);
  // The store took the new handles before install was tried, so they are the ones that follow the
  // state now.
  EXPECT_EQ(states(uninstalled), (std::vector<bool>{true, true, true, true}));
  // The items of the menu still installed stay disabled from the earlier call, because the store
  // no longer refers to them.
  EXPECT_EQ(states(installed), (std::vector<bool>{false, false, false, false}));
}

}  // namespace
}  // namespace velmora::lifecycle::application_menu
