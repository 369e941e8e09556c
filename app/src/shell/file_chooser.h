#pragma once
// The open and save dialogs run in a process of their own, `velmora
// --file-chooser`: building GTK's chooser and sorting its first folder takes
// 70-120 ms, which would otherwise hold the main loop, and a folder on a slow
// disk or a hung network mount could hold it for as long as it likes. velmora
// writes one request to the process's standard input and reads the answer from
// its standard output; the dialog is transient for the page's window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <variant>

#include "core/json.h"
#include "shell/dialogs.h"

typedef struct _GtkWindow GtkWindow;

namespace velmora::shell::file_chooser {

inline constexpr std::string_view kFlag = "--file-chooser";

// What the dialog stays above. In an X session: the X window, and the server
// time of the input that asked for it (so a window manager that prevents focus
// stealing still gives the dialog the keyboard); 0 when unknown. In a Wayland
// session: the handle the compositor exported the window under (xdg-foreign).
struct Parent {
  std::uint32_t window = 0;
  std::uint32_t user_time = 0;
  std::string wayland_handle;
};

struct Request {
  std::variant<dialogs::OpenOptions, dialogs::SaveOptions> options;
  // Save only: the folder of the last file saved of this kind during this run.
  std::optional<std::string> remembered_folder;
  Parent parent;

  core::json::Json to_json() const;
  static core::json::Result<Request> from_json(const core::json::Json& value, std::string_view path);
};

// What the chooser answers: none when cancelled, else the chosen paths.
using Answer = std::optional<std::vector<std::string>>;

// Refuses a path that is not UTF-8, which JSON cannot carry.
core::json::Result<std::string> write_answer(const Answer& answer);
core::json::Result<Answer> read_answer(std::string_view text);

// Main thread. Calls `then` with what the page's window is to the display
// server (at once on X11; on Wayland once the compositor has exported it), and
// with `release`, to be called on the main thread once the dialog is gone.
void find_parent(GtkWindow* window, std::function<void(Parent parent, std::function<void()> release)> then);

// The process's whole life: reads the request from standard input, shows the
// dialog, writes the answer. Returns the exit status.
int run();

}  // namespace velmora::shell::file_chooser
