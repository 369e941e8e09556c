/*
 * Turns an accelerator into the portal's trigger text and a portal status into the JSON for the
 * settings page.
 */
#include "shell/portal_shortcuts.h"

namespace velmora::shell {

std::string portal_trigger(const Accelerator& accelerator) {
  static constexpr std::pair<Modifier, std::string_view> kOrder[] = {
      {kControl, "CTRL"}, {kAlt, "ALT"}, {kShift, "SHIFT"}, {kSuper, "LOGO"}};
  std::string out;
  // The table fixes the order whatever the mask: kSuper and kAlt with the keysym name F5 give
  // ALT+LOGO+F5.
  for (const auto& [bit, name] : kOrder) {
    if (!(accelerator.modifiers & bit)) continue;
    out += name;
    out += '+';
  }
  return out + accelerator.keysym_name;
}

std::string_view word(PortalShortcutsPhase phase) {
  switch (phase) {
    case PortalShortcutsPhase::absent: return "absent";
    case PortalShortcutsPhase::binding: return "binding";
    case PortalShortcutsPhase::bound: return "bound";
    case PortalShortcutsPhase::cancelled: return "cancelled";
    case PortalShortcutsPhase::refused: return "refused";
  }
  // Only a value outside the enumerators gets here.
  return "absent";
}

core::json::Json PortalShortcutsStatus::to_json() const {
  core::json::Json out = core::json::Json::object();
  out["phase"] = std::string(word(phase));
  core::json::Json assigned = core::json::Json::object();
  // An id listed twice keeps its last trigger; without triggers the object stays empty rather than
  // null.
  for (const auto& [id, trigger] : triggers) assigned[id] = trigger;
  out["triggers"] = std::move(assigned);
  return out;
}

}  // namespace velmora::shell
