#pragma once
// Native file dialogs (GtkFileChooserNative, so a portal serves them where one
// runs). Main thread; the answer arrives later through `done`.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

typedef struct _GtkWindow GtkWindow;

namespace velmora::shell::dialogs {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct OpenOptions {
  std::string title;
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;

  static core::json::Result<OpenOptions> from_json(const core::json::Json& value, std::string_view path);
};

struct SaveOptions {
  std::string title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;

  static core::json::Result<SaveOptions> from_json(const core::json::Json& value, std::string_view path);
};

// null when cancelled; a path; or (multiple) a list of paths.
void open(GtkWindow* parent, const OpenOptions& options, std::function<void(core::json::Json)> done);
// null when cancelled, else the chosen path.
void save(GtkWindow* parent, const SaveOptions& options, std::function<void(core::json::Json)> done);

}  // namespace velmora::shell::dialogs
