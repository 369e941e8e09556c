#pragma once
// What the desktop session Velmora runs in lets it do, and what a person is
// told where a road cannot work there. Start-up decides the session once, by
// the rule the helper follows (core/session_kind), before the first command;
// the screen permission, the capture and recording starts and
// desktop_capabilities all read it here.

#include <optional>
#include <string>

#include "bridge/command_error.h"
#include "core/session_kind.h"

namespace velmora::platform {

struct SessionCapabilities {
  core::SessionKind kind = core::SessionKind::x11;
  // The live screen beneath the overlays, read by the X server's grabs.
  // Screenshots and text captures select on frozen frames, which both
  // sessions give (X11's own grab, a Wayland desktop's Screenshot portal);
  // without the live screen a recording selects on one too.
  bool screen_capture = true;
  // Recordings: X11's grabs, or a Wayland desktop's ScreenCast portal.
  bool recording = true;
  // Other applications' windows, for window captures and window recordings.
  bool window_listing = true;
  // Key grabs that fire whichever window has focus.
  bool global_shortcuts = true;
  // Empty while recording holds; otherwise why a recording cannot start and
  // what to do instead, in the person's words.
  std::string capture_refusal;

  static SessionCapabilities of(core::SessionKind kind);

  // What a recording or a permission request for the live screen answers
  // here; none where the screen can be captured. Not recoverable: only
  // another session helps.
  std::optional<bridge::CommandError> capture_refused() const;
};

// The session of this process: an X11 desktop until start-up says otherwise.
SessionCapabilities running_session();
void set_running_session(SessionCapabilities capabilities);

}  // namespace velmora::platform
