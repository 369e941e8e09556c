// Replacing the registered shortcuts as a whole, with roll-back, over a backend
// that writes every call into a journal and refuses the calls it is told to.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "settings/shortcut_registry.h"

namespace velmora::settings {
namespace {

using settings::AppSettings;
using settings::ShortcutAction;
using Kind = ShortcutError::Kind;

// Stands in for the system's shortcut service. Each call is written to the journal first and
// looked up in the refusals second, so a refused call still shows up in the expected journals.
class JournalBackend final : public ShortcutBackend {
 public:
  std::expected<void, ShortcutError> register_accelerator(ShortcutAction, const std::string& accelerator) override {
    journal.push_back("+" + accelerator);
    if (refused.contains(journal.back())) return std::unexpected(ShortcutError{Kind::RegistrationFailed, accelerator});
    return {};
  }
  std::expected<void, ShortcutError> unregister_accelerator(const std::string& accelerator) override {
    journal.push_back("-" + accelerator);
    // The failed removal carries an empty accelerator, unlike a failed registration, and the
    // expected errors in the cases depend on that difference.
    if (refused.contains(journal.back())) return std::unexpected(ShortcutError{Kind::UnregistrationFailed, {}});
    return {};
  }
  std::vector<std::string> journal;
  std::set<std::string> refused;  // "+X" or "-X"
};

// Builds settings that hold just the listed shortcuts. The assignment of {} drops the default ones
// first; otherwise they would appear in the journals too. The texts are stored as given, not
// normalized.
AppSettings with_shortcuts(std::vector<std::pair<ShortcutAction, std::string>> entries) {
  AppSettings settings;
  settings.shortcuts = {};
  for (auto& [action, text] : entries) settings.shortcuts[action] = text;
  return settings;
}

TEST(BackedShortcutRegistry, ReplacesAllOrRollsBack) {
  using A = ShortcutAction;
  const AppSettings old_set = with_shortcuts({{A::capture, "Control+Shift+A"}, {A::record, "Control+Shift+R"}});
  const AppSettings five = with_shortcuts({{A::capture, "Alt+1"},
                                           {A::captureText, "Alt+2"},
                                           {A::record, "Alt+3"},
                                           {A::stopRecording, "Alt+4"},
                                           {A::openHistory, "Alt+5"}});
  // The old set as entries() must list it, in the same order in which the journals show it being
  // removed and put back.
  const std::vector<settings::ShortcutEntry> old_entries{{A::capture, "Control+Shift+A"},
                                                         {A::record, "Control+Shift+R"}};
  struct Case {
    const char* name;
    AppSettings next;
    std::set<std::string> refused;
    // std::nullopt means that the replacement must succeed.
    std::optional<ShortcutError> error;
    std::vector<std::string> journal;  // after the old set was registered
    // Concerns what entries() reports, not what the backend holds: after the refused roll-back it
    // still lists the old set, though the journal shows no new registration of it.
    bool old_set_stays;
  };
  // The journals fix the order of calls: old shortcuts go first, new ones follow, and a failure
  // undoes the new ones backwards before the old ones return. With "+Alt+3" refused, Alt+2 and
  // then Alt+1 are removed, and Alt+3 is not, since it was never registered. If "-Alt+1" is
  // refused as well, the work stops there with RestoreFailed. The duplicate case has an empty
  // journal because both spellings mean the same keys, which is found before the first backend
  // call.
  const Case cases[] = {
      {"the same accelerator twice touches nothing",
       with_shortcuts({{A::capture, "ctrl+shift+x"}, {A::record, "shift+ctrl+x"}}),
       {},
       ShortcutError{Kind::InvalidConfiguration, {}},
       {},
       true},
      {"the third of five refused",
       five,
       {"+Alt+3"},
       ShortcutError{Kind::RegistrationFailed, "Alt+3"},
       {"-Control+Shift+A", "-Control+Shift+R", "+Alt+1", "+Alt+2", "+Alt+3", "-Alt+2", "-Alt+1", "+Control+Shift+A",
        "+Control+Shift+R"},
       true},
      {"a refused roll-back",
       five,
       {"+Alt+3", "-Alt+1"},
       ShortcutError{Kind::RestoreFailed, {}},
       {"-Control+Shift+A", "-Control+Shift+R", "+Alt+1", "+Alt+2", "+Alt+3", "-Alt+2", "-Alt+1"},
       true},
      {"a refused unregistration puts back what was removed",
       five,
       {"-Control+Shift+R"},
       ShortcutError{Kind::UnregistrationFailed, {}},
       {"-Control+Shift+A", "-Control+Shift+R", "+Control+Shift+A"},
       true},
      {"an empty set removes everything",
       with_shortcuts({}),
       {},
       std::nullopt,
       {"-Control+Shift+A", "-Control+Shift+R"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalBackend backend;
    BackedShortcutRegistry registry(backend);
    ASSERT_TRUE(registry.replace_all(old_set));
    // The set-up calls are dropped and the refusals installed only now, so the journal and the
    // failures belong to the replacement under test alone.
    backend.journal.clear();
    backend.refused = c.refused;

    auto replaced = registry.replace_all(c.next);
    if (c.error) {
      ASSERT_FALSE(replaced);
      EXPECT_EQ(replaced.error(), *c.error);
    } else {
      EXPECT_TRUE(replaced);
    }
    EXPECT_EQ(backend.journal, c.journal);
    // The conditional evaluates value() only for a set that did replace the old one; for the empty
    // set it gives an empty list.
    EXPECT_EQ(registry.entries(),
              c.old_set_stays ? old_entries : settings::normalized_shortcut_entries(c.next).value());
  }
}

}  // namespace
}  // namespace velmora::settings
