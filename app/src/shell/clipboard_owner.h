#pragma once
// Who serves what Velmora puts on the clipboard, by the session and what it
// offers. X11 keeps data with its owner, so X11 has owners of its own (the
// helper's detached process for images, a clipboard manager for text). A
// Wayland compositor with a data-control protocol lets a process that has no
// window set the selection: there wl-copy takes the item and serves it from a
// background process after Velmora quits. Without data-control wl-copy would
// open a surface of its own to get the keyboard focus the core protocol asks
// for (GNOME's mutter), so this process serves the item itself, for as long as
// it runs.

#include <string_view>

#include "core/session_kind.h"

namespace velmora::shell::clipboard_owner {

enum class Owner {
  x11,           // the X11 session's own owners
  wl_copy,       // a detached wl-copy, which outlives Velmora
  this_process,  // GTK in this process, while Velmora runs
};

std::string_view word(Owner owner);

// `data_control`: the compositor lists zwlr_data_control_manager_v1; `wl_copy`:
// the program is installed. Neither is asked in an X11 session.
Owner choose(core::SessionKind session, bool data_control, bool wl_copy);

}  // namespace velmora::shell::clipboard_owner
