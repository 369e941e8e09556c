#pragma once
// The open and save dialogs run in a process of their own, `velmora
// --file-chooser`: building GTK's chooser and sorting its first folder takes
// 70-120 ms, which would otherwise hold the main loop, and a folder on a slow
// disk or a hung network mount could hold it for as long as it likes. velmora
// writes one request to the process's standard input and reads the answer from
// its standard output; the dialog is transient for the page's window.

#include <cstdint>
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

// The X window the dialog stays above, and the server time of the input that
// asked for it (so a window manager that prevents focus stealing still gives
// the dialog the keyboard); 0 when unknown.
struct Parent {
  std::uint32_t window = 0;
  std::uint32_t user_time = 0;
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

// Main thread; what the page's window is to the X server.
Parent parent_of(GtkWindow* window);

// The process's whole life: reads the request from standard input, shows the
// dialog, writes the answer. Returns the exit status.
int run();

}  // namespace velmora::shell::file_chooser
