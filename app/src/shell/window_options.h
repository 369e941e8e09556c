#pragma once
// How a window is built. Windows are always built hidden; show() presents them.

#include <string>

namespace velmora::shell {

struct WindowOptions {
  std::string label;
  std::string url = "velmora://localhost/index.html";  // must be of the app scheme
  std::string title = "Velmora";
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool transparent = false;  // RGBA visual and a clear web-view background
  bool skip_taskbar = false;
  // Runs at document start in the main frame, after the page runtime; holds the
  // window's bootstrap global when it has one.
  std::string bootstrap_script;
  // The label of a window whose web process this page joins, when that window
  // still exists: no new process is started, which is most of a page's start-up
  // on a busy machine. Both pages then share one script thread and one crash.
  std::string share_process_with;
};

}  // namespace velmora::shell
