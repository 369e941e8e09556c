/*
 * Checks the functions that build the tray's content by calling them directly with settings,
 * strings, phase and visibility, so neither a tray nor a recording is needed. Tables cover the
 * shortcut labels, the state of the recording items and the window titles. The full menu is
 * compared entry by entry, and the icons are checked by size, sample pixels and a digest.
 */
#include "lifecycle/tray/tray_menu.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <array>
#include <cstdio>

#include "lifecycle/tray/tray_icons.h"

namespace velmora::lifecycle::tray {
namespace {

using recording::types::RecordingPhase;
using shell::NativeLanguage;
using shell::TrayStrings;
using shell::tray_strings_for;

std::string sha256_hex(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  std::string out;
  // Two hex digits and the terminating null.
  char hex[3];
  for (unsigned char b : digest) {
    // The padding to two digits keeps a byte such as 0x0a from shrinking to one character, so a
    // digest always has 64.
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out;
}

TEST(TrayMenu, LabelWithShortcut) {
  struct Case {
    std::optional<std::string> shortcut;
    std::string label;
  };
  const std::string base = "Capture Screenshot";
  // Parts are split at the plus sign, trimmed of Unicode spaces too, and matched whatever their
  // case; modifiers keep the order they are written in. Names without a symbol stay as text, so
  // Option+Space becomes OptionSpace. An empty part, or modifiers with no key after them, leaves
  // the label bare: Control++A shows no shortcut at all.
  const Case cases[] = {
      {"Control+Shift+A", base + "   \u2303\u21e7A"},
      {"command+shift+up", base + "   \u2318\u21e7\u2191"},
      {"Shift+Control+A", base + "   \u21e7\u2303A"},
      {"Shift+F1", base + "   \u21e7F1"},
      {" Alt + Down ", base + "   \u2325\u2193"},
      {"Control+Enter", base + "   \u2303\u21a9"},
      {"ESCAPE", base + "   \u238b"},
      {"Control+left+RIGHT", base + "   \u2303\u2190\u2192"},
      {"Option+Space", base + "   OptionSpace"},
      {"Cmd+a", base + "   Cmda"},
      {"\u3000Control+B\u00a0", base + "   \u2303B"},
      {"Control+Shift", base},
      {"Control++A", base},
      {"Command+", base},
      {"+A", base},
      {"   ", base},
      {"", base},
      {std::nullopt, base},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortcut.value_or("<none>"));
    EXPECT_EQ(tray_label_with_shortcut(base, c.shortcut), c.label);
  }
}

TEST(TrayMenu, RecordingStateByPhase) {
  const TrayStrings& en = tray_strings_for(NativeLanguage::en);
  struct Case {
    std::optional<RecordingPhase> phase;
    bool visible;
    RecordingMenuState state;
  };
  const auto show = en.show_recording_controls;
  const auto hide = en.hide_recording_controls;
  const auto pause = en.pause_recording;
  // Without a live recording the visibility is ignored and the item says Show. In the starting,
  // stopping and cancelling phases the label follows the visibility while the other recording
  // items stay off. Only recording and paused switch them on, and only paused changes the pause
  // label to resume.
  const Case cases[] = {
      {std::nullopt, true, {pause, show, false, false, false, false, false}},
      {RecordingPhase::idle, true, {pause, show, false, false, false, false, false}},
      {RecordingPhase::completed, true, {pause, show, false, false, false, false, false}},
      {RecordingPhase::failed, false, {pause, show, false, false, false, false, false}},
      {RecordingPhase::starting, true, {pause, hide, true, false, false, false, true}},
      {RecordingPhase::stopping, false, {pause, show, true, false, false, false, true}},
      {RecordingPhase::cancelling, true, {pause, hide, true, false, false, false, true}},
      {RecordingPhase::recording, true, {pause, hide, true, true, true, true, true}},
      {RecordingPhase::paused, false, {en.resume_recording, show, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase ? std::string(recording::types::phase_word(*c.phase)) : "none");
    EXPECT_EQ(recording_menu_state(c.phase, c.visible, en), c.state);
  }
}

TEST(TrayMenu, EighteenEntriesInOrder) {
  settings::AppSettings settings;
  settings.language = settings::Language::en;
  settings.shortcuts[settings::ShortcutAction::capture] = "Control+Shift+A";
  settings.shortcuts[settings::ShortcutAction::pauseResumeRecording] = "Control+Shift+P";
  // Removes the default shortcut, so History is expected as a bare label.
  settings.shortcuts[settings::ShortcutAction::openHistory] = std::nullopt;
  const TrayStrings& en = tray_strings_for(NativeLanguage::en);
  auto entries = tray_entries(settings, recording_menu_state(std::nullopt, false, en),
                              shell::TrayMenuItem{"", "Recent Items", true, {{"recent:empty", "None", false, {}}}});
  std::vector<std::tuple<std::string, std::string, bool>> seen;
  for (const auto& e : entries) seen.emplace_back(e.id, e.label, e.enabled);
  // Separators have an empty id and an empty label and count as enabled. The recent submenu has an
  // empty id too, so it is found by its position, index 11 here. Shortcuts not set above are
  // expected through the same label function, so the rows follow the default settings.
  const std::vector<std::tuple<std::string, std::string, bool>> expected = {
      {"screenshot", "Capture Screenshot   \u2303\u21e7A", true},
      {"capture-text", tray_label_with_shortcut("Capture Text", settings.shortcuts[settings::ShortcutAction::captureText]), true},
      {"recording", tray_label_with_shortcut("Record Screen", settings.shortcuts[settings::ShortcutAction::record]), true},
      {"", "", true},
      {"toggle-recording-controls", "Show Recording Controls", false},
      {"pause-recording", "Pause Recording   \u2303\u21e7P", false},
      {"stop-recording", tray_label_with_shortcut("Stop Recording", settings.shortcuts[settings::ShortcutAction::stopRecording]), false},
      {"cancel-recording", "Cancel Recording\u2026", false},
      {"", "", true},
      {"history", "History", true},
      {"history-quick", "Quick History", true},
      {"", "Recent Items", true},
      {"hide-pins", "Hide All Pins", true},
      {"restore-pins", "Restore All Pins", true},
      {"settings", "Settings\u2026", true},
      {"", "", true},
      {"permission", "Screen Recording Permission\u2026", true},
      {"quit", "Quit Velmora", true},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(entries.size(), kTrayEntryCount);
  EXPECT_EQ(entries[kRecentItemsPosition].children.size(), 1u);
}

TEST(TrayMenu, WindowTitlesForANewLanguage) {
  const TrayStrings& fr = tray_strings_for(NativeLanguage::fr);
  struct Case {
    std::string label;
    std::optional<RecordingPhase> phase;
    std::optional<std::string> title;
  };
  // history-editor- and pin- match as prefixes, the other labels only as a whole: settings-x and
  // history-other get no title. recording-control counts as the editor once the recording is
  // completed, and as the recording window without a phase.
  const Case cases[] = {
      {"history", std::nullopt, "Historique Velmora"},
      {"history-quick", std::nullopt, "Historique Velmora"},
      {"settings", std::nullopt, "Réglages Velmora"},
      {"recording-control", RecordingPhase::completed, "Éditeur Velmora"},
      {"recording-control", RecordingPhase::recording, "Enregistrement Velmora"},
      {"recording-control", std::nullopt, "Enregistrement Velmora"},
      {"history-editor-42", std::nullopt, "Éditeur Velmora"},
      {"pin-anything", std::nullopt, "Épingles Velmora"},
      {"coordinator", std::nullopt, std::nullopt},
      {"history-other", std::nullopt, std::nullopt},
      {"settings-x", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(retitled_window(c.label, fr, c.phase), c.title);
  }
}

TEST(TrayIcons, IdleAndRecordingImages) {
  // The application icon's own picture: transparent corners, the red record
  // dot in the middle, opaque and untinted.
  auto idle = idle_status_icon();
  // Four bytes per pixel make this 1296 pixels, a square of 36 by 36.
  ASSERT_EQ(idle.size(), 5184u);
  auto pixel = [&](int row, int column) {
    // Pixels are stored row by row: with a side of 36, pixel (17, 17) starts at (17 * 36 + 17) * 4
    // = 2516. The fourth byte is the alpha, 0 in the corner and 0xFF in the middle.
    const std::uint8_t* p = &idle[(row * kTrayIconSize + column) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(0, 0)[3], 0);
  EXPECT_EQ(pixel(17, 17), (std::array<int, 4>{0xFF, 0x4A, 0x5E, 0xFF}));
  auto recording = recording_status_icon();
  ASSERT_EQ(recording.size(), 5184u);
  // The digest covers every byte of the image, so any change to the recording icon, however small,
  // needs a new value here.
  EXPECT_EQ(sha256_hex(recording), "5f4124a8a64b221110d33eaca9d664c70bb6c72613f0c830715569e55b36d321");
}

}  // namespace
}  // namespace velmora::lifecycle::tray
