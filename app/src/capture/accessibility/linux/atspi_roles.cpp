/*
 * Translates AT-SPI roles into AX role names, by table or from the library's name, and tests one
 * state bit to tell whether an element is hidden. Neither function keeps state or asks the bus.
 */
#include "capture/accessibility/linux/atspi_roles.h"

#include <atspi/atspi.h>

#include <array>

namespace velmora::capture::accessibility::linux {

namespace {

struct RoleName {
  AtspiRole role;
  std::string_view text;
};

// Several roles may share a text. Those given as "AXGroup", "AXLayoutArea" and "AXCell" are the
// ones drag selection sorts out by name, so changing them changes what it picks. The size has to
// follow the number of rows.
constexpr std::array<RoleName, 37> kRoles{{
    {ATSPI_ROLE_DOCUMENT_WEB, "AXWebArea"},
    {ATSPI_ROLE_PUSH_BUTTON, "AXButton"},
    {ATSPI_ROLE_TOGGLE_BUTTON, "AXButton"},
    {ATSPI_ROLE_LINK, "AXLink"},
    {ATSPI_ROLE_TABLE, "AXTable"},
    {ATSPI_ROLE_TABLE_ROW, "AXRow"},
    {ATSPI_ROLE_TABLE_CELL, "AXCell"},
    {ATSPI_ROLE_COLUMN_HEADER, "AXCell"},
    {ATSPI_ROLE_ROW_HEADER, "AXCell"},
    {ATSPI_ROLE_ENTRY, "AXTextField"},
    {ATSPI_ROLE_PASSWORD_TEXT, "AXSecureTextField"},
    {ATSPI_ROLE_TEXT, "AXTextArea"},
    {ATSPI_ROLE_STATIC, "AXStaticText"},
    {ATSPI_ROLE_LABEL, "AXStaticText"},
    {ATSPI_ROLE_FRAME, "AXWindow"},
    {ATSPI_ROLE_WINDOW, "AXWindow"},
    {ATSPI_ROLE_DIALOG, "AXWindow"},
    {ATSPI_ROLE_APPLICATION, "AXApplication"},
    {ATSPI_ROLE_SCROLL_PANE, "AXScrollArea"},
    {ATSPI_ROLE_TOOL_BAR, "AXToolbar"},
    {ATSPI_ROLE_MENU_BAR, "AXMenuBar"},
    {ATSPI_ROLE_MENU, "AXMenu"},
    {ATSPI_ROLE_CHECK_BOX, "AXCheckBox"},
    {ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton"},
    {ATSPI_ROLE_COMBO_BOX, "AXPopUpButton"},
    {ATSPI_ROLE_LIST, "AXList"},
    {ATSPI_ROLE_LIST_BOX, "AXList"},
    {ATSPI_ROLE_IMAGE, "AXImage"},
    {ATSPI_ROLE_HEADING, "AXHeading"},
    {ATSPI_ROLE_SECTION, "AXGroup"},
    {ATSPI_ROLE_PANEL, "AXGroup"},
    {ATSPI_ROLE_GROUPING, "AXGroup"},
    {ATSPI_ROLE_FORM, "AXGroup"},
    {ATSPI_ROLE_LANDMARK, "AXGroup"},
    {ATSPI_ROLE_FILLER, "AXLayoutArea"},
    {ATSPI_ROLE_UNKNOWN, "AXUnknown"},
    {ATSPI_ROLE_INVALID, "AXUnknown"},
}};

}  // namespace

bool hidden_by_states(std::uint64_t states, int role) {
  if (states == 0 || role == ATSPI_ROLE_SCROLL_PANE) return false;
  // Each state is the bit with its enum number; the 64-bit one keeps the shift valid for numbers
  // above 31.
  return (states & (std::uint64_t{1} << ATSPI_STATE_VISIBLE)) == 0;
}

std::string role_text(int role, std::string_view name) {
  for (const auto& r : kRoles)
    if (static_cast<int>(r.role) == role) return std::string(r.text);
  // "tree item" gives "AXTreeItem". Separators are dropped and an empty name gives just "AX".
  std::string out = "AX";
  bool upper = true;
  for (char c : name) {
    if (c == ' ' || c == '-' || c == '_') {
      upper = true;
      continue;
    }
    // Only a to z are raised, without regard to locale; other bytes pass unchanged, so capitals
    // inside a word survive.
    out.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    upper = false;
  }
  return out;
}

}  // namespace velmora::capture::accessibility::linux
