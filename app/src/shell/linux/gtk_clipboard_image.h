#pragma once
// An image on the desktop clipboard through GTK, served by this process for as
// long as it owns the selection. In a Wayland session that is the only owner
// there can be: the helper's X11 owner would hold Xwayland's selection, which
// the compositor's clipboard mirrors only while an X11 window has focus.
// Main thread only.

#include <memory>
#include <string>

namespace velmora::shell::linux_platform {

// The bytes as they are, offered as `mime` (image/png, image/jpeg). False when
// the clipboard refuses.
bool own_clipboard_image(std::shared_ptr<const std::string> bytes, const std::string& mime);

}  // namespace velmora::shell::linux_platform
