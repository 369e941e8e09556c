/*
 * Runs save_app_settings against fakes that log each request and fail chosen calls, while the
 * settings store works on real files. A save validates the document, then switches the login item
 * if it changed, replaces the shortcuts, updates the tray and the application menu, and writes the
 * file; after that it tells the windows. When a step fails, the earlier ones are undone with the
 * previous document. The tests compare the shared journal with the expected order of steps, and
 * check that a failed save leaves the stored settings as they were.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "settings/settings_commands.h"
#include "settings_test_support.h"

namespace velmora::settings {
namespace {

using settings::ShortcutError;
using Journal = std::vector<std::string>;

// Each fake writes what it was asked into one shared journal, so the order of
// steps and undo steps across all of them is visible, and fails the calls whose
// numbers (counted from 0, per fake) it was given.
struct Failing {
  // Within one save, call 0 of a fake is the step itself and call 1 is its undo, so {0, 1} fails
  // both and {1} fails just the undo.
  std::set<int> calls;
  int next = 0;
  // The counter moves on whether or not the call fails, which keeps later numbers in step with the
  // calls made.
  bool fails() { return calls.contains(next++); }
};

// The capture shortcut stands for the whole document in the journal: ctrl+shift+x marks the new
// settings and Control+Shift+A the previous ones.
std::string shortcuts_label(const AppSettings& s) {
  return s.shortcuts[ShortcutAction::capture].value_or("none");
}

class FakeLoginItem final : public settings::LoginItemBackend {
 public:
  FakeLoginItem(Journal& journal) : journal_(journal) {}
  std::expected<void, settings::LoginItemError> set_enabled(bool enabled) override {
    // Logged before the failure is decided, so a refused call still appears in the journal. The
    // other journalling fakes do the same.
    journal_.push_back(enabled ? "login on" : "login off");
    if (failing.fails()) return std::unexpected(settings::LoginItemError::unavailable);
    return {};
  }
  Failing failing;

 private:
  Journal& journal_;
};

class FakeRegistry final : public settings::ShortcutRegistry {
 public:
  FakeRegistry(Journal& journal) : journal_(journal) {}
  std::expected<void, ShortcutError> replace_all(const AppSettings& settings) override {
    journal_.push_back("shortcuts " + shortcuts_label(settings));
    if (failing.fails()) return std::unexpected(error);
    return {};
  }
  Failing failing;
  // A test may replace this, because the kind of error decides the answer: RestoreFailed leads to
  // a different command error from RegistrationFailed.
  ShortcutError error{ShortcutError::Kind::RegistrationFailed, "Control+Shift+R"};

 private:
  Journal& journal_;
};

class FakeTray final : public TrayMenu {
 public:
  FakeTray(Journal& journal) : journal_(journal) {}
  std::expected<void, ShortcutError> update(const AppSettings& settings) override {
    journal_.push_back("tray " + shortcuts_label(settings));
    if (failing.fails()) return std::unexpected(error);
    return {};
  }
  Failing failing;
  ShortcutError error{ShortcutError::Kind::MenuFailed, {}};

 private:
  Journal& journal_;
};

class FakeApplicationMenu final : public ApplicationMenu {
 public:
  FakeApplicationMenu(Journal& journal) : journal_(journal) {}
  std::expected<void, ApplicationMenuFailure> update(Language language) override {
    // The language is the part of the document the menu receives, so "menu system" is the undo of
    // "menu fr".
    journal_.push_back("menu " + std::string(word_of(language, kLanguageWords)));
    if (failing.fails()) return std::unexpected(ApplicationMenuFailure{});
    return {};
  }
  Failing failing;

 private:
  Journal& journal_;
};

// Keeps its own list instead of using the journal, so the tests can count the events apart from
// the steps and their undo steps.
class FakeWindows final : public WindowEvents {
 public:
  void emit_to_all(std::string_view event, const Json& payload) override {
    events.push_back(std::string(event) + " " + payload.dump());
  }
  std::vector<std::string> events;
};

const CommandError kInternal{PublicErrorCode::internal, "Velmora could not update its local settings.", true};
const CommandError kLifecycle{PublicErrorCode::lifecycleUnavailable,
                              "Velmora could not safely update its lifecycle settings.", true};
const CommandError kUnavailable{PublicErrorCode::shortcutUnavailable,
                                "One or more shortcuts are unavailable. The previous shortcuts are still active.", true};
const CommandError kRestore{PublicErrorCode::shortcutRestoreFailed, "Velmora could not restore its global shortcuts.",
                            true};

// The members are public because the table's functions reach them through a reference to this base
// class, which protected access would not allow from a test body. Declaration order matters: the
// journal comes before the fakes that refer to it, and the store before the context that
// dereferences it.
class SaveAppSettingsTest : public ::testing::Test {
 public:
  SaveAppSettingsTest()
      : store(std::move(SettingsStore::load_or_default(root.path()).value())),
        context{*store, login, registry, tray, menu, windows, shortcuts_ready} {}

  std::string stored_text() { return testing::read_text(root / "settings.json"); }
  // A directory under the temporary name makes the write fail while settings.json itself stays
  // readable for comparison.
  void block_the_file_write() { std::filesystem::create_directory(root / "settings.json.tmp"); }

  // The previous document is the default one; this turns launch at login on,
  // moves the capture shortcut and switches the language.
  static AppSettings next_document() {
    AppSettings next;
    next.launch_at_login = true;
    next.language = Language::fr;
    next.shortcuts[ShortcutAction::capture] = "ctrl+shift+x";
    return next;
  }

  testing::TempFolder root;
  Journal journal;
  FakeLoginItem login{journal};
  FakeRegistry registry{journal};
  FakeTray tray{journal};
  FakeApplicationMenu menu{journal};
  FakeWindows windows;
  std::atomic<bool> shortcuts_ready{false};
  std::unique_ptr<SettingsStore> store;
  SettingsContext context;
};

TEST_F(SaveAppSettingsTest, AFailingStepUndoesEveryEarlierStepAndAnswersTheFirstApplicableError) {
  const Journal to_login = {"login on"};
  const Journal to_shortcuts = {"login on", "shortcuts ctrl+shift+x"};
  const Journal to_tray = {"login on", "shortcuts ctrl+shift+x", "tray ctrl+shift+x"};
  const Journal to_menu = {"login on", "shortcuts ctrl+shift+x", "tray ctrl+shift+x", "menu fr"};
  // Takes the forward steps by value, so each base journal can be extended several times without
  // being changed.
  auto then = [](Journal done, std::initializer_list<const char*> undo) {
    done.insert(done.end(), undo.begin(), undo.end());
    return done;
  };
  // The tray is set back even though its own update failed, whereas a login item or a registry
  // that refuses is not called again for itself.
  const Journal after_tray = then(to_tray, {"shortcuts Control+Shift+A", "tray Control+Shift+A", "login off"});
  // The undo order depends on where the save stopped. A menu failure sets the menu back first,
  // while a failed write sets it back after the shortcuts and the tray. The login item comes last
  // in both.
  const Journal after_menu =
      then(to_menu, {"menu system", "shortcuts Control+Shift+A", "tray Control+Shift+A", "login off"});
  const Journal after_store =
      then(to_menu, {"shortcuts Control+Shift+A", "tray Control+Shift+A", "menu system", "login off"});

  const auto restore_failed = ShortcutError{ShortcutError::Kind::RestoreFailed, {}};
  const auto tray_unavailable = ShortcutError{ShortcutError::Kind::StateUnavailable, {}};
  struct Case {
    const char* name;
    std::function<void(SaveAppSettingsTest&)> arrange;
    Journal journal;
    // A failed undo can replace the error of the step that started it. A shortcut or tray undo
    // error comes first, then, after a failed write, the menu's, then the login item's. So a
    // failed write with menu and login undo both failing answers kInternal, and with the login
    // undo alone kLifecycle. After a failed menu update, a second menu failure is ignored.
    CommandError error;
  } cases[] = {
      {"login item", [](auto& t) { t.login.failing.calls = {0}; }, to_login, kLifecycle},
      {"shortcuts", [](auto& t) { t.registry.failing.calls = {0}; }, then(to_shortcuts, {"login off"}), kUnavailable},
      {"shortcuts, registry could not restore",
       [&](auto& t) { t.registry.failing.calls = {0}, t.registry.error = restore_failed; },
       then(to_shortcuts, {"login off"}), kRestore},
      {"shortcuts, login item undo", [](auto& t) { t.registry.failing.calls = {0}, t.login.failing.calls = {1}; },
       then(to_shortcuts, {"login off"}), kLifecycle},
      {"tray", [](auto& t) { t.tray.failing.calls = {0}; }, after_tray, kUnavailable},
      {"tray, every undo", [&](auto& t) {
         // The restore error of the registry must win here over the failed login item undo.
         t.tray.failing.calls = {0, 1}, t.registry.failing.calls = {1}, t.login.failing.calls = {1};
         t.registry.error = restore_failed;
       },
       after_tray, kRestore},
      {"tray, tray and login undo",
       [&](auto& t) { t.tray.failing.calls = {0, 1}, t.login.failing.calls = {1}, t.tray.error = tray_unavailable; },
       after_tray, kRestore},
      {"tray, login undo", [](auto& t) { t.tray.failing.calls = {0}, t.login.failing.calls = {1}; }, after_tray,
       kLifecycle},
      {"application menu", [](auto& t) { t.menu.failing.calls = {0}; }, after_menu, kInternal},
      {"application menu, its own undo is ignored", [](auto& t) { t.menu.failing.calls = {0, 1}; }, after_menu,
       kInternal},
      {"application menu, shortcut undo",
       [](auto& t) { t.menu.failing.calls = {0}, t.registry.failing.calls = {1}; }, after_menu, kUnavailable},
      {"application menu, login undo", [](auto& t) { t.menu.failing.calls = {0, 1}, t.login.failing.calls = {1}; },
       after_menu, kLifecycle},
      {"store", [](auto& t) { t.block_the_file_write(); }, after_store, kInternal},
      {"store, shortcut undo", [](auto& t) { t.block_the_file_write(), t.registry.failing.calls = {1}; },
       after_store, kUnavailable},
      {"store, menu and login undo",
       [](auto& t) { t.block_the_file_write(), t.menu.failing.calls = {1}, t.login.failing.calls = {1}; },
       after_store, kInternal},
      {"store, login undo", [](auto& t) { t.block_the_file_write(), t.login.failing.calls = {1}; }, after_store,
       kLifecycle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveAppSettingsTest& t = *this;
    t.journal.clear();
    // The rows share one fixture, so the call numbers must start from 0 again and the errors
    // return to their usual kinds.
    t.login.failing = {}, t.registry.failing = {}, t.tray.failing = {}, t.menu.failing = {};
    t.registry.error = {ShortcutError::Kind::RegistrationFailed, "Control+Shift+X"};
    t.tray.error = {ShortcutError::Kind::MenuFailed, {}};
    // Without this, a folder left by a store row would make the write fail in the rows after it.
    std::filesystem::remove_all(root / "settings.json.tmp");
    const std::string before = stored_text();
    c.arrange(t);

    auto answer = save_app_settings(context, next_document());
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_EQ(journal, c.journal);
    EXPECT_EQ(stored_text(), before);
    // Both the file and the copy in memory must be unchanged. The next row relies on this too, as
    // its undo steps are expected to show the default document.
    EXPECT_EQ(store->get(), AppSettings{});
    EXPECT_TRUE(windows.events.empty());
    // The flag is raised by a successful save, so a failed one that was undone must leave it down.
    EXPECT_FALSE(shortcuts_ready.load());
  }
}

TEST_F(SaveAppSettingsTest, AnUnchangedLoginItemIsNeverTouchedNotEvenWhenUndoing) {
  AppSettings next = next_document();
  // This equals the stored value, so the login item is neither set on the way forward nor reset on
  // the way back.
  next.launch_at_login = false;
  // The file write is the last step that can fail here, so the full undo sequence runs.
  block_the_file_write();
  EXPECT_EQ(save_app_settings(context, next).error(), kInternal);
  EXPECT_EQ(journal, (Journal{"shortcuts ctrl+shift+x", "tray ctrl+shift+x", "menu fr", "shortcuts Control+Shift+A",
                              "tray Control+Shift+A", "menu system"}));
}

TEST_F(SaveAppSettingsTest, AnInvalidDocumentIsRefusedBeforeAnythingIsTouched) {
  const std::string before = stored_text();
  AppSettings next = next_document();
  // The two texts order the modifiers differently but mean the same keys, so the conflict shows
  // only when they are compared by meaning and not as text.
  next.shortcuts[ShortcutAction::capture] = "ctrl+shift+a";
  next.shortcuts[ShortcutAction::record] = "shift+ctrl+a";
  auto answer = save_app_settings(context, next);
  ASSERT_FALSE(answer.has_value());
  // Comparing the written JSON also fixes the order of the keys.
  EXPECT_EQ(core::json::write(answer.error().to_json()).value(),
            R"({"code":"settingsInvalid","message":"The settings are invalid or contain a shortcut conflict.",)"
            R"("recoverable":true})");
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(stored_text(), before);
}

TEST_F(SaveAppSettingsTest, ASuccessfulSaveStoresTheCanonicalDocumentAndTellsEveryWindowOnce) {
  std::filesystem::create_directory(root / "captures");
  // The link makes the change of path visible: the saved directory must be the folder it leads to.
  std::filesystem::create_directory_symlink(root / "captures", root / "link");
  AppSettings next = next_document();
  next.shortcuts[ShortcutAction::capture] = "ctrl+shift+a";
  next.default_save_directory = (root / "link").string();

  auto answer = save_app_settings(context, next);
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  // Resolved by the filesystem rather than taken from root, because the temporary folder's own
  // path may contain a link.
  const std::string resolved = std::filesystem::canonical(root / "captures").string();
  EXPECT_EQ((*answer)["shortcuts"]["capture"], "Control+Shift+A");
  EXPECT_EQ((*answer)["defaultSaveDirectory"], resolved);
  // The answer, the file and a later read must agree; the file differs just by its final newline.
  EXPECT_EQ(stored_text(), core::json::write(*answer).value() + "\n");
  EXPECT_EQ(get_app_settings(context), *answer);
  EXPECT_EQ(windows.events, (std::vector<std::string>{"settings-updated null"}));
  EXPECT_TRUE(shortcuts_ready.load());
  // The system is given the document as it was validated, before canonical form.
  EXPECT_EQ(journal, (Journal{"login on", "shortcuts ctrl+shift+a", "tray ctrl+shift+a", "menu fr"}));

  // Saving the same document again still applies it, but leaves the login item be.
  journal.clear();
  // The document now comes from the store, so the journal shows the canonical spelling. Launch at
  // login is on in both the old and the new document, hence no login step.
  ASSERT_TRUE(save_app_settings(context, store->get().value()).has_value());
  EXPECT_EQ(journal, (Journal{"shortcuts Control+Shift+A", "tray Control+Shift+A", "menu fr"}));
  // A second event is sent although nothing in the document changed.
  EXPECT_EQ(windows.events.size(), 2u);
}

}  // namespace
}  // namespace velmora::settings
