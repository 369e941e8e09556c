#include "shell/dialogs.h"

#include <gtk/gtk.h>

#include <array>
#include <memory>

#include "core/try.h"
#include "shell/main_thread.h"
#include "shell/save_folder.h"

namespace velmora::shell::dialogs {
namespace {

using core::json::Fields;
using core::json::Json;
using core::json::Result;

Result<std::vector<FileFilter>> read_filters(const Fields& fields) {
  std::vector<FileFilter> out;
  const Json* filters = fields.find("filters");
  if (filters == nullptr || filters->is_null()) return out;
  if (!filters->is_array()) return core::json::fail(core::json::JsonErrorCode::not_an_array, fields.member_path("filters"));
  for (std::size_t i = 0; i < filters->size(); ++i) {
    std::string path = core::json::path_join(fields.member_path("filters"), i);
    auto filter = VELMORA_TRY(Fields::object((*filters)[i], path));
    out.push_back({VELMORA_TRY(filter.with_default<std::string>("name", "")),
                   VELMORA_TRY(filter.required<std::vector<std::string>>("extensions"))});
  }
  return out;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
}

struct Pending {
  std::function<void(Json)> done;
  bool multiple = false;
  // Save dialogs only: the folder chosen is remembered for the next one.
  std::optional<save_folder::FileKind> saving;
};

// The folder of the last file saved of each kind during this run; main thread.
std::array<std::optional<std::string>, 3> last_save_folders;

std::optional<std::string> special_folder(GUserDirectory directory) {
  const char* folder = g_get_user_special_dir(directory);
  if (folder == nullptr) return std::nullopt;
  return std::string(folder);
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  Json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (pending->multiple) {
      result = Json::array();
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      for (GSList* item = files; item != nullptr; item = item->next) {
        result.push_back(static_cast<const char*>(item->data));
      }
      g_slist_free_full(files, g_free);
    } else if (char* name = gtk_file_chooser_get_filename(chooser)) {
      result = name;
      if (pending->saving) {
        std::unique_ptr<char, decltype(&g_free)> folder(g_path_get_dirname(name), g_free);
        last_save_folders[static_cast<std::size_t>(*pending->saving)] = std::string(folder.get());
      }
      g_free(name);
    }
  }
  g_object_unref(dialog);
  pending->done(std::move(result));
}

// A bare file name (what the pages give), or a path whose folder is gone, opens
// in the folder chosen for its kind.
void apply_save_folder(GtkFileChooser* chooser, const SaveOptions& options, save_folder::FileKind kind) {
  const std::optional<std::string>& path = options.default_path;
  if (path && g_path_is_absolute(path->c_str())) {
    std::unique_ptr<char, decltype(&g_free)> folder(g_path_get_dirname(path->c_str()), g_free);
    if (g_file_test(path->c_str(), G_FILE_TEST_IS_DIR) || g_file_test(folder.get(), G_FILE_TEST_IS_DIR)) return;
  }
  save_folder::Folders folders{last_save_folders[static_cast<std::size_t>(kind)],
                               special_folder(G_USER_DIRECTORY_PICTURES), special_folder(G_USER_DIRECTORY_VIDEOS),
                               g_get_home_dir()};
  const std::string folder = save_folder::choose(kind, folders, [](const std::string& candidate) {
    return g_file_test(candidate.c_str(), G_FILE_TEST_IS_DIR) != FALSE;
  });
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (path && !path->empty()) {
    std::unique_ptr<char, decltype(&g_free)> name(g_path_get_basename(path->c_str()), g_free);
    gtk_file_chooser_set_current_name(chooser, name.get());
  }
}

void apply_default_path(GtkFileChooser* chooser, const std::optional<std::string>& path, bool saving) {
  if (!path || path->empty()) return;
  if (g_file_test(path->c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path->c_str());
    return;
  }
  char* folder = g_path_get_dirname(path->c_str());
  char* name = g_path_get_basename(path->c_str());
  if (g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder);
  if (saving) gtk_file_chooser_set_current_name(chooser, name);
  g_free(folder);
  g_free(name);
}

}  // namespace

namespace {

// Fields keeps a reference to the object it reads, so an absent options
// object is read from a named empty one that outlives the reader, never from
// a temporary.
const Json& options_object(const Json& value) {
  static const Json empty = Json::object();
  return value.is_null() ? empty : value;
}

}  // namespace

Result<OpenOptions> OpenOptions::from_json(const Json& value, std::string_view path) {
  auto fields = VELMORA_TRY(Fields::object(options_object(value), path));
  OpenOptions options;
  options.title = VELMORA_TRY(fields.with_default<std::string>("title", ""));
  options.directory = VELMORA_TRY(fields.with_default<bool>("directory", false));
  options.multiple = VELMORA_TRY(fields.with_default<bool>("multiple", false));
  options.default_path = VELMORA_TRY(fields.optional<std::string>("defaultPath"));
  options.filters = VELMORA_TRY(read_filters(fields));
  return options;
}

Result<SaveOptions> SaveOptions::from_json(const Json& value, std::string_view path) {
  auto fields = VELMORA_TRY(Fields::object(options_object(value), path));
  SaveOptions options;
  options.title = VELMORA_TRY(fields.with_default<std::string>("title", ""));
  options.default_path = VELMORA_TRY(fields.optional<std::string>("defaultPath"));
  options.filters = VELMORA_TRY(read_filters(fields));
  return options;
}

void open(GtkWindow* parent, const OpenOptions& options, std::function<void(Json)> done) {
  main_thread::assert_current();
  GtkFileChooserAction action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(options.title.c_str(), parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, options.filters);
  apply_default_path(chooser, options.default_path, false);
  auto* pending = new Pending{std::move(done), options.multiple, std::nullopt};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void save(GtkWindow* parent, const SaveOptions& options, std::function<void(Json)> done) {
  main_thread::assert_current();
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(options.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, options.filters);
  std::vector<std::string> extensions;
  for (const FileFilter& filter : options.filters) extensions.insert(extensions.end(), filter.extensions.begin(), filter.extensions.end());
  const save_folder::FileKind kind = save_folder::kind_of(extensions);
  apply_default_path(chooser, options.default_path, true);
  apply_save_folder(chooser, options, kind);
  auto* pending = new Pending{std::move(done), false, kind};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace velmora::shell::dialogs
