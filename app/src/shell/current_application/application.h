#pragma once
// The application's own entry for other programs: there is no application
// bundle on Linux, so the installed `com.velmora.desktop.desktop` file stands
// for it, both when it is dragged (into a file manager, a launcher or a dock)
// and when it is shown in the file manager.

#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "shell/current_application/drag.h"
#include "shell/shell_state.h"

namespace velmora::shell::current_application {

// The first regular `applications/com.velmora.desktop.desktop` under
// $XDG_DATA_HOME, then each folder of $XDG_DATA_DIRS (their defaults when unset
// or relative).
std::optional<std::string> installed_desktop_entry();

asio::awaitable<DragResult> start_current_application_drag(bridge::CallingWindow window, shell::ShellStatePtr state,
                                                            ApplicationDragOrigin origin);
// Blocking: the file manager is looked up over the session bus (never waited for).
std::expected<bridge::Unit, bridge::CommandError> reveal_current_application(bridge::CallingWindow window);

}  // namespace velmora::shell::current_application
