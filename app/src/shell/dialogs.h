#pragma once
// The open and save dialogs the pages ask for. Each runs in a chooser process
// of its own (shell/file_chooser.h), so neither its building nor a slow folder
// holds the main loop. Main thread; the answer arrives later through `done`.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>

#include "core/json.h"
#include "shell/save_folder.h"

typedef struct _GtkWindow GtkWindow;

namespace velmora::shell::dialogs {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot

  core::json::Json to_json() const;
};

struct OpenOptions {
  std::string title;
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;

  core::json::Json to_json() const;
  static core::json::Result<OpenOptions> from_json(const core::json::Json& value, std::string_view path);
};

struct SaveOptions {
  std::string title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;

  core::json::Json to_json() const;
  static core::json::Result<SaveOptions> from_json(const core::json::Json& value, std::string_view path);
};

// What a save dialog holds, by the extensions of its filters.
save_folder::FileKind save_kind(const SaveOptions& options);

enum class DialogError { not_started, failed };
std::string_view message(DialogError error);

// null when cancelled; a path; or (multiple) a list of paths.
using Answer = std::expected<core::json::Json, DialogError>;

// `executor` waits for the chooser process.
void open(GtkWindow* parent, const OpenOptions& options, const asio::any_io_executor& executor,
          std::function<void(Answer)> done);
// Ends every open dialog, each answered as failed; at exit, so that the pools
// need not wait for the user.
void close_all();

// null when cancelled, else the chosen path.
void save(GtkWindow* parent, const SaveOptions& options, const asio::any_io_executor& executor,
          std::function<void(Answer)> done);

}  // namespace velmora::shell::dialogs
