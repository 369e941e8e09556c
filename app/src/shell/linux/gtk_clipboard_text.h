#pragma once
// Plain text on the desktop clipboard through GTK, which serves it from this
// process for as long as it owns the selection; where the session allows, it
// is then handed to a detached owner that outlives us (shell/detached_clipboard).
// Main thread only.

#include <string>

namespace velmora::shell {

bool write_clipboard_text(const std::string& text);

}  // namespace velmora::shell
