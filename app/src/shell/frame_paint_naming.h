#pragma once
// Names a window's frames for the main-loop watchdog. A frame (its update,
// layout and paint, WebKit's drawing among them) runs from the frame clock's
// own source, not from a GDK event, so a slow one was otherwise reported as
// "unlabelled"; now it is `paint:<label>`.

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace velmora::shell::frame_paint_naming {

// Called on the main thread for a top-level window, before it is realized.
void name_frames(GtkWidget* window, const std::string& label);

}  // namespace velmora::shell::frame_paint_naming
