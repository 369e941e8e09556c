#pragma once
// The share picker on Linux: GTK's chooser of the applications that open the
// file's content type. The chosen application is started through GIO with the
// file itself, never through a command line. Main thread only.

#include <functional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace velmora::shell::shares::linux_platform {

// Shows the chooser titled "Share" at the pointer; `closed(false)` when the
// file no longer passes the share check or the chooser cannot be built, else
// `closed(true)` when it closes. A new chooser replaces an open one.
void show_share_chooser(GtkWindow* parent, const std::string& path, std::function<void(bool)> closed);

}  // namespace velmora::shell::shares::linux_platform
