/*
 * Decides between X11 and Wayland from signals gathered beforehand, the strongest first: a forced
 * answer, then marks of Xwayland, then the session's variables backed by a look at the root
 * window. Without proof the answer is X11.
 */
#include "core/session_kind.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace velmora::core {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool names_xwayland(std::string_view output) { return output.starts_with("XWAYLAND"); }

}  // namespace

std::string_view word(SessionKind kind) { return kind == SessionKind::wayland ? "wayland" : "x11"; }

SessionKind session_kind(const SessionSignals& signals, const std::function<bool()>& root_is_blank) {
  if (signals.forced == "x11") return SessionKind::x11;
  // Any other forced text is ignored and the signals below decide.
  if (signals.forced == "wayland") return SessionKind::wayland;
  if (signals.xwayland_extension || std::ranges::any_of(signals.output_names, names_xwayland))
    return SessionKind::wayland;
  const bool wayland_said = signals.wayland_display || signals.session_type == "wayland";
  // The probe comes last so that it runs only when a variable says Wayland; an empty function
  // counts as a root that is not blank.
  if (wayland_said && root_is_blank && root_is_blank()) return SessionKind::wayland;
  return SessionKind::x11;
}

SessionSignals environment_signals() {
  SessionSignals signals;
  signals.forced = variable("VELMORA_SESSION_TYPE");
  signals.session_type = variable("XDG_SESSION_TYPE");
  // Set but empty counts as unset.
  signals.wayland_display = !variable("WAYLAND_DISPLAY").empty();
  return signals;
}

}  // namespace velmora::core
