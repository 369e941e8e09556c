// The chooser process: GTK's file chooser dialog, stacked above a window of
// another process (velmora's) by its X window id or, on Wayland, the handle the
// compositor exported it under.

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "shell/app_icon/linux/window_icon.h"
#include "shell/dialogs.h"
#include "shell/main_thread.h"
#include "shell/file_chooser.h"
#include "shell/save_folder.h"
#include "shell/save_name.h"

namespace velmora::shell::file_chooser {
namespace {

using dialogs::FileFilter;
using dialogs::OpenOptions;
using dialogs::SaveOptions;

template <class T>
using GFreed = std::unique_ptr<T, decltype(&g_free)>;

GFreed<char> dirname_of(const std::string& path) { return {g_path_get_dirname(path.c_str()), g_free}; }
GFreed<char> basename_of(const std::string& path) { return {g_path_get_basename(path.c_str()), g_free}; }

bool is_folder(const char* path) { return g_file_test(path, G_FILE_TEST_IS_DIR) != FALSE; }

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

// Whether the chooser got a folder to open in.
bool apply_default_path(GtkFileChooser* chooser, const std::optional<std::string>& path, bool saving) {
  if (!path || path->empty()) return false;
  if (is_folder(path->c_str())) {
    gtk_file_chooser_set_current_folder(chooser, path->c_str());
    return true;
  }
  const auto folder = dirname_of(*path);
  const bool opens_in_folder = is_folder(folder.get());
  if (opens_in_folder) gtk_file_chooser_set_current_folder(chooser, folder.get());
  if (saving) gtk_file_chooser_set_current_name(chooser, basename_of(*path).get());
  return opens_in_folder;
}

std::optional<std::string> special_folder(GUserDirectory directory) {
  const char* folder = g_get_user_special_dir(directory);
  if (folder == nullptr) return std::nullopt;
  return std::string(folder);
}

// A bare file name (what the pages give), or a path whose folder is gone, opens
// in the folder chosen for its kind.
void apply_save_folder(GtkFileChooser* chooser, const SaveOptions& options, save_folder::FileKind kind,
                       const std::optional<std::string>& remembered) {
  const std::optional<std::string>& path = options.default_path;
  if (path && g_path_is_absolute(path->c_str())) {
    if (is_folder(path->c_str()) || is_folder(dirname_of(*path).get())) return;
  }
  save_folder::Folders folders{remembered, special_folder(G_USER_DIRECTORY_PICTURES),
                               special_folder(G_USER_DIRECTORY_VIDEOS), g_get_home_dir()};
  const std::string folder =
      save_folder::choose(kind, folders, [](const std::string& candidate) { return is_folder(candidate.c_str()); });
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (path && !path->empty()) gtk_file_chooser_set_current_name(chooser, basename_of(*path).get());
}

// GTK's own words, in the user's language.
const char* gtk_text(const char* text) { return g_dgettext("gtk30", text); }

// A dialog and whether it was given a folder to open in.
struct Built {
  GtkWidget* dialog;
  bool opens_in_folder;
};

Built open_dialog(const OpenOptions& options) {
  const GtkFileChooserAction action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(options.title.c_str(), nullptr, action, gtk_text("_Cancel"),
                                                  GTK_RESPONSE_CANCEL, gtk_text(options.directory ? "_Select" : "_Open"),
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, options.filters);
  // A folder chooser given no folder (or a gone one) opens in the home folder:
  // GTK's own start, the recently used files, lists no folder to choose.
  bool opens_in_folder = apply_default_path(chooser, options.default_path, false);
  if (!opens_in_folder && options.directory) {
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
    opens_in_folder = true;
  }
  return {dialog, opens_in_folder};
}

// Always in a folder: the one given, else the one chosen for the file's kind.
Built save_dialog(const SaveOptions& options, const std::optional<std::string>& remembered) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(options.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                  gtk_text("_Cancel"), GTK_RESPONSE_CANCEL, gtk_text("_Save"),
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, options.filters);
  apply_default_path(chooser, options.default_path, true);
  apply_save_folder(chooser, options, dialogs::save_kind(options), remembered);
  return {dialog, true};
}

// Stacks the dialog above the parent and centres it there, as GTK does for a
// dialog whose parent is one of its own windows.
void place_over(GtkWindow* dialog, const Parent& parent) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(dialog));
  gtk_widget_realize(GTK_WIDGET(dialog));
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    // The compositor places it; a handle it no longer knows leaves the dialog
    // on its own.
    if (!parent.wayland_handle.empty()) {
      gdk_wayland_window_set_transient_for_exported(gtk_widget_get_window(GTK_WIDGET(dialog)),
                                                    const_cast<char*>(parent.wayland_handle.c_str()));
    }
    return;
  }
  if (!GDK_IS_X11_DISPLAY(display)) return;
  if (parent.window == 0) return;
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, parent.window);
  if (foreign == nullptr) return;  // the window went away meanwhile
  gdk_window_set_transient_for(gtk_widget_get_window(GTK_WIDGET(dialog)), foreign);
  int x = 0;
  int y = 0;
  gdk_window_get_origin(foreign, &x, &y);
  int width = 0;
  int height = 0;
  gtk_window_get_size(dialog, &width, &height);
  gtk_window_move(dialog, x + (gdk_window_get_width(foreign) - width) / 2, y + (gdk_window_get_height(foreign) - height) / 2);
  g_object_unref(foreign);
}

// Shows the dialog once it shows its first folder: GTK reads the folder it is
// given in the background, and what is typed into the location field before
// that is read against no folder or wiped when the folder comes in. A folder
// whose reading hangs (a dead network mount) holds the dialog back for a
// second at most.
class Presentation {
 public:
  Presentation(GtkWindow* dialog, std::uint32_t user_time) : dialog_(dialog), user_time_(user_time) {}
  Presentation(const Presentation&) = delete;
  Presentation& operator=(const Presentation&) = delete;
  ~Presentation() { stop_waiting(); }

  void present_after_first_folder() {
    folder_handler_ = g_signal_connect_swapped(dialog_, "current-folder-changed",
                                               G_CALLBACK(+[](Presentation* self) { self->present(); }), this);
    fallback_ = g_timeout_add(
        1000,
        +[](gpointer data) {
          auto* self = static_cast<Presentation*>(data);
          self->fallback_ = 0;
          self->present();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void present() {
    stop_waiting();
    if (presented_) return;
    presented_ = true;
    // velmora's last input time: a window manager that prevents focus
    // stealing gives a new process's window the keyboard only with it.
    gtk_window_present_with_time(dialog_, user_time_);
  }

 private:
  void stop_waiting() {
    if (folder_handler_ != 0) g_signal_handler_disconnect(dialog_, folder_handler_);
    folder_handler_ = 0;
    if (fallback_ != 0) g_source_remove(fallback_);
    fallback_ = 0;
  }

  GtkWindow* dialog_;
  std::uint32_t user_time_;
  bool presented_ = false;
  gulong folder_handler_ = 0;
  guint fallback_ = 0;
};

struct Outcome {
  Answer answer;
  GMainLoop* loop = nullptr;
  const SaveOptions* save = nullptr;  // null for an open dialog
};

// The first extension of the file type the dialog shows, else of the first one.
std::string shown_extension(GtkFileChooser* chooser, const SaveOptions& save) {
  GtkFileFilter* shown = gtk_file_chooser_get_filter(chooser);
  const char* shown_name = shown != nullptr ? gtk_file_filter_get_name(shown) : nullptr;
  for (const FileFilter& filter : save.filters) {
    if (shown_name != nullptr && filter.name == shown_name && !filter.extensions.empty()) return filter.extensions.front();
  }
  for (const FileFilter& filter : save.filters) {
    if (!filter.extensions.empty()) return filter.extensions.front();
  }
  return {};
}

// A name typed without an extension gets the one of the file type shown. When
// a file of the completed name exists the dialog stays open showing it, and
// the next Save asks before replacing it, as for any other existing name.
bool completed_save_name(GtkDialog* dialog, const SaveOptions& save, std::vector<std::string>& paths) {
  if (paths.size() != 1) return true;
  std::vector<std::string> accepted;
  for (const FileFilter& filter : save.filters) accepted.insert(accepted.end(), filter.extensions.begin(), filter.extensions.end());
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  std::string completed = save_name::with_extension(paths.front(), accepted, shown_extension(chooser, save));
  if (completed == paths.front()) return true;
  if (g_file_test(completed.c_str(), G_FILE_TEST_EXISTS)) {
    gtk_file_chooser_set_current_name(chooser, basename_of(completed).get());
    return false;
  }
  paths.front() = std::move(completed);
  return true;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* outcome = static_cast<Outcome*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<std::string> paths;
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = files; item != nullptr; item = item->next) paths.emplace_back(static_cast<const char*>(item->data));
    g_slist_free_full(files, g_free);
    if (outcome->save != nullptr && !completed_save_name(dialog, *outcome->save, paths)) {
      g_signal_stop_emission_by_name(dialog, "response");
      return;
    }
    outcome->answer = std::move(paths);
  }
  g_main_loop_quit(outcome->loop);
}

std::string read_all(int fd) {
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

int fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "velmora file chooser: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  return 1;
}

}  // namespace

void find_parent(GtkWindow* window, std::function<void(Parent, std::function<void()>)> then) {
  GdkWindow* gdk = window != nullptr ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) {
    // The last input event's time, kept by GDK: no round trip.
    Parent parent{static_cast<std::uint32_t>(gdk_x11_window_get_xid(gdk)),
                  gdk_x11_display_get_user_time(gdk_window_get_display(gdk)), {}};
    return then(std::move(parent), [] {});
  }
  if (gdk == nullptr || !GDK_IS_WAYLAND_WINDOW(gdk)) return then(Parent{}, [] {});
  // One export at a time per window: a second dialog over the same window
  // while the first is open goes without a parent.
  struct Export {
    std::function<void(Parent, std::function<void()>)> then;
    GdkWindow* window;
  };
  auto* pending = new Export{std::move(then), GDK_WINDOW(g_object_ref(gdk))};
  auto exported = [](GdkWindow*, const char* handle, gpointer data) {
    auto* pending = static_cast<Export*>(data);
    GdkWindow* held = GDK_WINDOW(g_object_ref(pending->window));
    auto then = std::move(pending->then);
    pending->then = nullptr;
    then(Parent{0, 0, handle}, [held] {
      if (!gdk_window_is_destroyed(held)) gdk_wayland_window_unexport_handle(held);
      g_object_unref(held);
    });
  };
  auto release = [](gpointer data) {
    auto* pending = static_cast<Export*>(data);
    // Never exported (the window went first): the dialog still opens.
    if (pending->then) pending->then(Parent{}, [] {});
    g_object_unref(pending->window);
    delete pending;
  };
  if (!gdk_wayland_window_export_handle(gdk, exported, pending, release)) {
    auto unexported = std::move(pending->then);
    g_object_unref(pending->window);
    delete pending;
    unexported(Parent{}, [] {});
  }
}

int run() {
  auto request = core::json::read_document<Request>(read_all(STDIN_FILENO));
  if (!request) return fail("the request could not be read", request.error().message());
  // velmora's name and icon, as every other window of it has: window managers
  // group and label windows by them.
  g_set_prgname("velmora");
  main_thread::adopt_current_thread();
  if (!gtk_init_check(nullptr, nullptr)) return fail("no display");
  app_icon::linux_platform::install_default_window_icon();
  const auto* save = std::get_if<SaveOptions>(&request->options);
  const Built built = save != nullptr ? save_dialog(*save, request->remembered_folder)
                                      : open_dialog(std::get<OpenOptions>(request->options));
  GtkWidget* dialog = built.dialog;
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  place_over(GTK_WINDOW(dialog), request->parent);

  std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, FALSE), g_main_loop_unref);
  Outcome outcome{std::nullopt, loop.get(), save};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), &outcome);
  {
    Presentation presentation(GTK_WINDOW(dialog), request->parent.user_time);
    if (built.opens_in_folder) {
      presentation.present_after_first_folder();
    } else {
      presentation.present();
    }
    g_main_loop_run(loop.get());
  }
  gtk_widget_destroy(dialog);

  auto answer = write_answer(outcome.answer);
  if (!answer) return fail("the chosen name is not valid UTF-8 text");
  std::fwrite(answer->data(), 1, answer->size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : fail("the answer could not be written");
}

}  // namespace velmora::shell::file_chooser
