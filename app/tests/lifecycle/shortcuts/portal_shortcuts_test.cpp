/*
 * Checks how the shortcut settings become the list offered to the desktop portal, and how an id
 * coming back is turned into an action again. Settings that cannot be normalised give an error and
 * no list.
 */
#include "lifecycle/shortcuts/portal_shortcuts.h"

#include <gtest/gtest.h>

namespace velmora::lifecycle::shortcuts {
namespace {

using settings::ShortcutAction;

TEST(PortalShortcuts, EveryActionIsNamedDescribedAndSuggested) {
  settings::ShortcutSettings shortcuts;
  shortcuts[ShortcutAction::record] = "control+shift+r";
  auto french = portal_shortcuts_for(shortcuts, shell::NativeLanguage::fr);
  ASSERT_TRUE(french);
  ASSERT_EQ(french->size(), settings::kShortcutActionCount);
  for (std::size_t i = 0; i < french->size(); ++i) {
    // The position doubles as the action's value, so the list, the key table and the enum must
    // keep the same order.
    const auto action = static_cast<ShortcutAction>(i);
    const shell::PortalShortcut& shortcut = (*french)[i];
    EXPECT_EQ(shortcut.id, settings::kShortcutActionKeys[i]);
    EXPECT_EQ(action_of_portal_id(shortcut.id), action);
    EXPECT_EQ(shortcut.description, shell::shortcut_description(shell::NativeLanguage::fr, action));
    // Modifiers are written in capitals and the key stays in lower case. Actions without a
    // shortcut are still listed, with an empty trigger.
    EXPECT_EQ(shortcut.preferred_trigger, action == ShortcutAction::record ? "CTRL+SHIFT+r" : "") << shortcut.id;
  }
  EXPECT_EQ((*french)[0].description, "Faire une capture d\u2019\u00e9cran");
  EXPECT_EQ(action_of_portal_id("Capture"), std::nullopt);
  EXPECT_EQ(action_of_portal_id(""), std::nullopt);
}

TEST(PortalShortcuts, ShortcutsThatDoNotNormaliseAreRefused) {
  // Both texts name the same keys with the modifiers swapped, so they clash once normalised.
  settings::ShortcutSettings conflicting;
  conflicting[ShortcutAction::capture] = "Control+Shift+A";
  conflicting[ShortcutAction::record] = "Shift+Control+A";
  settings::ShortcutSettings invalid;
  invalid[ShortcutAction::capture] = "Control+Nothing";
  for (const auto& shortcuts : {conflicting, invalid}) {
    auto refused = portal_shortcuts_for(shortcuts, shell::NativeLanguage::en);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, settings::ShortcutError::Kind::InvalidConfiguration);
  }
}

}  // namespace
}  // namespace velmora::lifecycle::shortcuts
