#pragma once
// Every GTK window of the process (web views, the preview, dialogs) gets the
// application icon as its default icon, so taskbars and window switchers show
// it (_NET_WM_ICON) even where no icon theme holds it.

namespace velmora::shell::app_icon::linux_platform {

// Main thread, once GTK is initialised and before the first window is made.
void install_default_window_icon();

}  // namespace velmora::shell::app_icon::linux_platform
