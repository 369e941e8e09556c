#pragma once
// Opens a link in the user's default handler for its scheme. The link travels
// as one URI value, never through a shell or a command line, so characters such
// as `;`, `$`, backquote or `|` keep no special meaning. Blocking: it reads the
// desktop's application registry, so never on the main thread.
// Tests without a desktop install a launcher of their own.

#include <string>

namespace velmora::capture::qr::uri_launcher {

using Launcher = bool (*)(const std::string& uri);

// False when no handler could be started.
bool launch(const std::string& uri);

// nullptr puts the desktop launcher back.
void set_launcher_for_testing(Launcher launcher);

}  // namespace velmora::capture::qr::uri_launcher
