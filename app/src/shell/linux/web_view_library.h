#pragma once

// WebKitGTK is opened with the first web view instead of at exec: linked
// normally it brings about 75 libraries and half a million relocations to
// every start, one that only shows the tray included. Each function in
// shell/linux/web_view_symbols.h has a stub here that binds them all on the
// first call (any thread).

#include <expected>
#include <string>

namespace velmora::shell {

// Opens the library and binds every stub now; later calls return the first
// answer. The error says which library or function was missing. A stub that
// is called while this fails ends the process with the same text.
std::expected<void, std::string> open_web_view_library();

}  // namespace velmora::shell
