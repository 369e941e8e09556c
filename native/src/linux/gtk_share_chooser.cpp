#include "linux/gtk_share_chooser.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <vector>

namespace velmora::native::linux_platform {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GAppInfo, ObjectUnref>;

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

// What one shown menu reports back from its signal handlers.
struct MenuRun {
  GMainLoop* loop = nullptr;
  std::optional<std::size_t> chosen;
};

void on_item_activated(GtkMenuItem* item, gpointer data) {
  auto* run = static_cast<MenuRun*>(data);
  run->chosen = static_cast<std::size_t>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), "velmora-index")));
}

gboolean quit_loop(gpointer data) {
  g_main_loop_quit(static_cast<GMainLoop*>(data));
  return G_SOURCE_REMOVE;
}

// GTK deactivates the menu before it activates the chosen item, so the loop
// ends on the next idle turn, after the item's handler has run.
void on_menu_deactivated(GtkMenuShell*, gpointer data) {
  g_idle_add(quit_loop, static_cast<MenuRun*>(data)->loop);
}

class GtkShareChooser final : public screenshot::ShareChooser {
 public:
  std::vector<std::string> load_applications(const std::string& path) override {
    applications_.clear();
    // Without a display no menu can be shown, which is the same as having
    // nothing to share with.
    if (!gtk_init_check(nullptr, nullptr)) return {};
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
    GList* found = g_app_info_get_recommended_for_type(type);
    g_free(type);
    std::vector<std::string> names;
    for (GList* at = found; at != nullptr; at = at->next) {
      AppInfo app(G_APP_INFO(at->data));
      if (!g_app_info_should_show(app.get())) continue;
      names.emplace_back(g_app_info_get_display_name(app.get()));
      applications_.push_back(std::move(app));
    }
    g_list_free(found);
    return names;
  }

  screenshot::ShareChoice choose(const std::string& title) override {
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    gtk_widget_set_size_request(menu, kShareMenuMinimumWidth, -1);
    GtkWidget* heading = gtk_menu_item_new_with_label(title.c_str());
    gtk_widget_set_sensitive(heading, FALSE);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), heading);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());

    std::unique_ptr<GMainLoop, MainLoopUnref> loop(g_main_loop_new(nullptr, FALSE));
    MenuRun run{.loop = loop.get(), .chosen = std::nullopt};
    for (std::size_t i = 0; i < applications_.size(); ++i) {
      GtkWidget* item = gtk_menu_item_new_with_label(g_app_info_get_display_name(applications_[i].get()));
      g_object_set_data(G_OBJECT(item), "velmora-index", GSIZE_TO_POINTER(i));
      g_signal_connect(item, "activate", G_CALLBACK(on_item_activated), &run);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    g_signal_connect(menu, "deactivate", G_CALLBACK(on_menu_deactivated), &run);
    gtk_widget_show_all(menu);
    // No input event started this menu, so it is placed at the pointer's
    // position on the root window rather than relative to an event.
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    GdkScreen* screen = nullptr;
    GdkRectangle at{0, 0, 1, 1};
    gdk_device_get_position(pointer, &screen, &at.x, &at.y);
    GdkWindow* root = gdk_screen_get_root_window(screen ? screen : gdk_screen_get_default());
    gtk_menu_popup_at_rect(GTK_MENU(menu), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
    // A menu that could not take the pointer and keyboard is not shown at all.
    const bool shown = gtk_widget_get_visible(menu);
    if (shown) g_main_loop_run(loop.get());
    g_signal_handlers_disconnect_by_data(menu, &run);
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    using Outcome = screenshot::ShareChoice::Outcome;
    if (!shown) return {Outcome::notShown, 0};
    return run.chosen ? screenshot::ShareChoice{Outcome::chosen, *run.chosen} : screenshot::ShareChoice{};
  }

  bool launch(std::size_t application, const std::string& path) override {
    if (application >= applications_.size()) return false;
    GFile* file = g_file_new_for_path(path.c_str());
    GList files{file, nullptr, nullptr};
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
    GError* error = nullptr;
    const gboolean started =
        g_app_info_launch(applications_[application].get(), &files, G_APP_LAUNCH_CONTEXT(context), &error);
    if (error) g_error_free(error);
    g_object_unref(context);
    g_object_unref(file);
    return started;
  }

 private:
  std::vector<AppInfo> applications_;
};

}  // namespace

std::unique_ptr<screenshot::ShareChooser> make_gtk_share_chooser() { return std::make_unique<GtkShareChooser>(); }

}  // namespace velmora::native::linux_platform
