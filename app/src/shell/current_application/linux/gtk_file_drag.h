#pragma once
// The file drag itself, with GTK drag-and-drop from a web view. At most one
// drag runs at a time; its answer comes from the drag's end. Main thread only.

#include <functional>

#include "shell/file_action_shell.h"

typedef struct _GtkWidget GtkWidget;

namespace velmora::shell::current_application::linux_platform {

// `cancelled` at once when the primary button is already up; `failed` when a
// drag is under way, the view is not shown, or a path is not UTF-8.
void begin_file_drag(GtkWidget* view, FileDragRequest request, std::function<void(FileDragAnswer)> reply);

}  // namespace velmora::shell::current_application::linux_platform
