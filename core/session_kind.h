#pragma once
// Whether the X display is a whole X11 desktop or the rootless Xwayland of a
// Wayland session. There X11 programs see only each other: the root window
// holds no pixels (a grab of it is all zeros) and the window list lacks every
// native Wayland window. Both programs decide by this one rule, so the app
// never offers what the helper then refuses.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::core {

enum class SessionKind { x11, wayland };

std::string_view word(SessionKind kind);

// What a person in a Wayland session is told where a capture cannot start:
// why, and what to do instead. Trying again cannot help there.
inline constexpr std::string_view kWaylandCaptureRefusal =
    "Velmora cannot capture the screen in a Wayland session yet: it sees only other X11 programs there, never the "
    "screen itself. To take screenshots and recordings, log out and choose an X11 (Xorg) session on the login "
    "screen.";

struct SessionSignals {
  std::string forced;             // VELMORA_SESSION_TYPE: "x11" or "wayland" decides alone
  std::string session_type;       // XDG_SESSION_TYPE
  bool wayland_display = false;   // WAYLAND_DISPLAY is set
  bool xwayland_extension = false;  // the X server has the XWAYLAND extension (Xwayland 23.1 and later)
  std::vector<std::string> output_names;  // the X server's RandR outputs
};

// Xwayland is recognised by its extension or by the names it gives its RandR
// outputs (XWAYLAND0, ...). A Wayland session whose X server is neither (an
// Xvfb or Xephyr started from it) is X11 unless `root_is_blank` says its root
// has no pixels; the grab behind it runs only then. Xwayland run rootful by
// hand counts as Wayland too: VELMORA_SESSION_TYPE=x11 says otherwise.
SessionKind session_kind(const SessionSignals& signals, const std::function<bool()>& root_is_blank);

// The variables of this process; the X server's members stay empty.
SessionSignals environment_signals();

}  // namespace velmora::core
