#pragma once
// What the local file actions need of the desktop shell, beside DesktopShell:
// a file drag from a window's web view, the application chooser of a share,
// a file reference on the clipboard and the preview window. The installed
// shell implements both interfaces; `file_actions_of` finds this one, and a
// shell without it (tests, no desktop) makes every action fail as not started.
//
// Threads: any thread. Each call posts its work to the GTK main thread and
// answers false when it cannot; the work then calls `reply` once, or drops it
// unanswered.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/desktop_shell.h"

namespace velmora::shell {

// The files in order and the press point as fractions (0 to 1) of the web
// view's client area.
struct FileDragRequest {
  std::vector<std::string> paths;
  double x_fraction = 0;
  double y_fraction = 0;
};
enum class FileDragAnswer { dropped, cancelled, failed };

// The preview window's texts, in the interface's language.
struct PreviewTexts {
  std::string title = "Quick Look";
  std::string play = "Play";
  std::string pause = "Pause";
};

class FileActionShell {
 public:
  virtual ~FileActionShell() = default;
  // From the web view of window `label`; `failed` when the drag cannot begin
  // (no such window, another drag under way).
  virtual bool begin_file_drag(const std::string& label, FileDragRequest request,
                               std::function<void(FileDragAnswer)> reply) = 0;
  // The application chooser for `path`, transient for window `label` when it
  // exists; true once it has closed, however it was closed.
  virtual bool show_share_chooser(const std::string& label, const std::string& path,
                                  std::function<void(bool)> reply) = 0;
  // The file as the clipboard's only content, a file reference.
  virtual bool copy_file_reference(const std::string& path, std::function<void(bool)> reply) = 0;
  // The preview window of a media file (one at a time), which owns a taskbar
  // presence while it is open; false when it cannot show the file.
  virtual bool show_quick_look(const std::string& path, PreviewTexts texts, std::function<void(bool)> reply) = 0;
};

inline FileActionShell* file_actions_of(const std::shared_ptr<DesktopShell>& shell) {
  return dynamic_cast<FileActionShell*>(shell.get());
}

}  // namespace velmora::shell
