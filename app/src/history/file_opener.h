#pragma once
// Opening a history file with the desktop's default application, and showing
// it selected in the file manager. Blocking: both wait for the program or the
// bus call; never call them on the GTK main thread.

#include <string>

namespace velmora::history::file_opener {

// xdg-open with the path as its one argument, standard streams on /dev/null;
// true when it started and exited with status 0.
bool open_with_default_application(const std::string& path);
// org.freedesktop.FileManager1.ShowItems on the session bus; when no file
// manager answers, xdg-open on the folder.
bool show_in_file_manager(const std::string& path);

}  // namespace velmora::history::file_opener
