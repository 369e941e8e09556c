// The settings commands through the bridge: the document read and saved by the
// settings store, with the save applied to the shortcut registry and announced
// to every window, and refusals that leave settings.json as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../settings/settings_test_support.h"
#include "bridge_harness.h"
#include "commands/app_state.h"
#include "settings/settings_service.h"

namespace velmora::commands {
namespace {

using core::json::Json;
using settings::testing::read_text;

// Accepts both on and off, so the login item cannot be what makes a save fail.
class SilentLoginItem final : public settings::LoginItemBackend {
 public:
  std::expected<void, settings::LoginItemError> set_enabled(bool) override { return {}; }
};

// Keeps accelerators in the order they were registered. Unregistering succeeds without removing
// the entry, so the list is a history and not the set now in force.
class JournalBackend final : public settings::ShortcutBackend {
 public:
  std::expected<void, settings::ShortcutError> register_accelerator(settings::ShortcutAction,
                                                                     const std::string& accelerator) override {
    registered.push_back(accelerator);
    return {};
  }
  std::expected<void, settings::ShortcutError> unregister_accelerator(const std::string&) override { return {}; }
  std::vector<std::string> registered;
};

class QuietTray final : public settings::TrayMenu {
 public:
  std::expected<void, settings::ShortcutError> update(const settings::AppSettings&) override { return {}; }
};

class QuietMenu final : public settings::ApplicationMenu {
 public:
  std::expected<void, settings::ApplicationMenuFailure> update(settings::Language) override { return {}; }
};

// Notes the event name and drops the payload. The vector belongs to the caller because this object
// is handed over to the settings parts, where the test could no longer read it.
class CountingWindows final : public settings::WindowEvents {
 public:
  explicit CountingWindows(std::vector<std::string>& events) : events_(events) {}
  void emit_to_all(std::string_view event, const Json&) override { events_.emplace_back(event); }

 private:
  std::vector<std::string>& events_;
};

// The state is registered on construction, but its settings stay uninstalled until a test calls
// install(), which lets a test look at the commands before that point.
class SettingsCommandsTest : public ::testing::Test {
 public:
  // Members are built in declaration order, so harness has to stay declared above state, whose
  // initialiser calls it.
  SettingsCommandsTest() : state(harness.register_state()) {}

  // ASSERT_TRUE needs a function returning void, and a failure there leaves this helper but not
  // the test that called it.
  void install() {
    settings::SettingsParts parts;
    parts.store = std::move(settings::SettingsStore::load_or_default(root.path()).value());
    parts.login_item = std::make_unique<SilentLoginItem>();
    // The registry works on the fixture's own backend, which is how the tests can read what was
    // registered through it.
    parts.shortcuts = std::make_shared<settings::BackedShortcutRegistry>(backend);
    parts.tray_menu = std::make_unique<QuietTray>();
    parts.application_menu = std::make_unique<QuietMenu>();
    parts.windows = std::make_unique<CountingWindows>(events);
    ASSERT_TRUE(state->settings.install(std::move(parts)));
  }

  // Starts from the default settings and changes just the two shortcuts, passing their text on
  // unnormalised.
  static Json document_with_capture(const std::string& capture, const std::string& record) {
    Json document = settings::AppSettings{}.to_json().value();
    document["shortcuts"]["capture"] = capture;
    document["shortcuts"]["record"] = record;
    return document;
  }

  settings::testing::TempFolder root;
  testing::BridgeHarness harness;
  std::shared_ptr<AppState> state;
  JournalBackend backend;
  std::vector<std::string> events;
};

TEST_F(SettingsCommandsTest, SaveAppliesStoresAndAnnounces) {
  const Json unavailable = settings::to_command_error(settings::SettingsError::StateUnavailable).to_json();
  EXPECT_EQ(harness.call("get_app_settings").reply.value, unavailable);
  install();

  auto first = harness.call("get_app_settings");
  ASSERT_TRUE(first.reply.ok);
  // The file holds the same compact JSON as the reply plus one newline, so member order has to
  // agree as well.
  EXPECT_EQ(first.reply.value.dump() + "\n", read_text(root / "settings.json"));

  auto saved = harness.call("save_app_settings", Json{{"settings", document_with_capture("ctrl+shift+a", "Alt+R")}});
  ASSERT_TRUE(saved.reply.ok) << saved.reply.value.dump();
  EXPECT_EQ(saved.reply.value["shortcuts"]["capture"], "Control+Shift+A");
  EXPECT_EQ(saved.reply.value.dump() + "\n", read_text(root / "settings.json"));
  EXPECT_EQ(harness.call("get_app_settings").reply.value, saved.reply.value);
  // One event in total: neither installing the settings nor reading them announces anything.
  EXPECT_EQ(events, std::vector<std::string>{"settings-updated"});
  // The first entry comes from this save, because installing registers nothing, as the refusal
  // test's empty list shows.
  EXPECT_EQ(backend.registered.front(), "Control+Shift+A");
  EXPECT_EQ(harness.call("shortcut_status").reply.value, Json(true));
}

TEST_F(SettingsCommandsTest, RefusalsLeaveTheFileAsItWas) {
  install();
  const std::string before = read_text(root / "settings.json");
  Json extra = settings::AppSettings{}.to_json().value();
  extra["foo"] = 1;
  struct Case {
    const char* name;
    Json settings;
    Json rejection;  // a record, or a string whose beginning is compared
  };
  // The two shortcuts of the first case differ as text and clash once the order of modifiers is
  // ignored. That is refused with an error record, while settings of the wrong shape are refused
  // as bad arguments, with a plain string.
  const Case cases[] = {
      {"a shortcut conflict", document_with_capture("ctrl+shift+a", "shift+ctrl+a"),
       Json::parse(R"({"code":"settingsInvalid","message":"The settings are invalid or contain a shortcut conflict.",)"
                   R"("recoverable":true})")},
      {"an unknown member", extra, "invalid args `settings` for command `save_app_settings`: "},
      {"not a document", Json("dark"), "invalid args `settings` for command `save_app_settings`: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = harness.call("save_app_settings", Json{{"settings", c.settings}});
    ASSERT_FALSE(answer.reply.ok);
    // rfind with position 0 matches at the very start or not at all, so the detail after the
    // prefix is free to change.
    if (c.rejection.is_string()) {
      EXPECT_EQ(testing::text_of(answer.reply).rfind(c.rejection.get<std::string>(), 0), 0u)
          << testing::text_of(answer.reply);
    } else {
      EXPECT_EQ(answer.reply.value, c.rejection);
    }
  }
  // Checked once after the loop, since the cases share one store: a change made by any of them
  // would still show here.
  EXPECT_EQ(read_text(root / "settings.json"), before);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(backend.registered.empty());
}

}  // namespace
}  // namespace velmora::commands
