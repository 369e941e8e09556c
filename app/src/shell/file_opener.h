#pragma once
// Opening a history file with the desktop's default application, and showing
// it selected in the file manager. Both only start the other program and never
// wait for it: a viewer that stays in the foreground (as xdg-open's generic
// mode runs it) must not hold up the command that started it. They may make
// short bus calls; keep them off the GTK main thread.

#include <expected>
#include <string>

namespace velmora::shell::file_opener {

enum class OpenError {
  no_handler,       // no application is set for the file's type
  no_file_manager,  // no file manager answers on the bus and none opens folders
  launch_failed,    // the application was found but could not be started
};

// The default application for `content_type` (a MIME type such as
// "image/png"), started detached with the file.
std::expected<void, OpenError> open_with_default_application(const std::string& path, const std::string& content_type);
// org.freedesktop.FileManager1.ShowItems when a file manager owns or can be
// started for that name; otherwise the folder in the default application for
// folders.
std::expected<void, OpenError> show_in_file_manager(const std::string& path);

}  // namespace velmora::shell::file_opener
