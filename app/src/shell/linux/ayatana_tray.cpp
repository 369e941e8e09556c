// The tray icon as an Ayatana indicator with a GTK menu.

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "shell/main_thread.h"
#include "shell/tray.h"

namespace velmora::shell {
namespace {

class AyatanaTray final : public Tray {
 public:
  AyatanaTray(const std::string& id, const std::string& icon_folder) : icon_folder_(icon_folder) {
    std::error_code ignored;
    std::filesystem::create_directories(icon_folder_, ignored);
    ::chmod(icon_folder_.c_str(), 0700);
    indicator_ = app_indicator_new(id.c_str(), "image-missing", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_icon_theme_path(indicator_, icon_folder_.c_str());
    menu_ = GTK_MENU(gtk_menu_new());
    g_object_ref_sink(menu_);
    app_indicator_set_menu(indicator_, menu_);
  }

  ~AyatanaTray() override {
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    gtk_widget_destroy(GTK_WIDGET(menu_));
    g_object_unref(menu_);
  }

  void set_menu(const std::vector<TrayMenuItem>& items) override {
    main_thread::assert_current();
    GtkMenu* menu = build(items);
    gtk_widget_show_all(GTK_WIDGET(menu));
    g_object_ref_sink(menu);
    app_indicator_set_menu(indicator_, menu);
    // The indicator holds the old menu until its own pending updates are done:
    // destroying it here left those updates reading freed widgets.
    g_object_unref(menu_);
    menu_ = menu;
  }

  void set_tooltip(const std::string& text) override { app_indicator_set_title(indicator_, text.c_str()); }

  void set_icon(const TrayIcon& icon) override {
    main_thread::assert_current();
    if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
      return;
    }
    std::vector<std::uint8_t> pixels = icon.rgba;
    if (icon.template_image) tint(pixels);
    GdkPixbuf* image = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                icon.width * 4, nullptr, nullptr);
    const std::string path = icon_folder_ + "/" + icon.name + ".png";
    gboolean saved = gdk_pixbuf_save(image, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(image);
    if (!saved) return;
    app_indicator_set_icon_full(indicator_, icon.name.c_str(), "Velmora");
  }

  void set_visible(bool visible) override {
    app_indicator_set_status(indicator_, visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
  }

  void on_item_chosen(std::function<void(const std::string&)> handler) override { handler_ = std::move(handler); }

 private:
  // A template keeps its alpha and takes the theme's text colour, as the menu
  // text around it does.
  static void tint(std::vector<std::uint8_t>& pixels) {
    GtkWidget* label = gtk_label_new("");
    g_object_ref_sink(label);
    GdkRGBA colour{0, 0, 0, 1};
    gtk_style_context_get_color(gtk_widget_get_style_context(label), GTK_STATE_FLAG_NORMAL, &colour);
    g_object_unref(label);
    auto channel = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
      pixels[i] = channel(colour.red);
      pixels[i + 1] = channel(colour.green);
      pixels[i + 2] = channel(colour.blue);
    }
  }

  GtkMenu* build(const std::vector<TrayMenuItem>& items) {
    GtkMenu* menu = GTK_MENU(gtk_menu_new());
    for (const TrayMenuItem& item : items) {
      bool separator = item.id.empty() && item.children.empty();
      GtkWidget* widget = separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.label.c_str());
      gtk_widget_set_sensitive(widget, item.enabled);
      if (!item.children.empty()) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), GTK_WIDGET(build(item.children)));
      } else if (!item.id.empty()) {
        g_object_set_data_full(G_OBJECT(widget), "velmora-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(widget, "activate", G_CALLBACK(activated), this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    return menu;
  }

  static void activated(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<AyatanaTray*>(data);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "velmora-id"));
    if (self->handler_ && id != nullptr) self->handler_(id);
  }

  std::string icon_folder_;
  AppIndicator* indicator_ = nullptr;
  GtkMenu* menu_ = nullptr;
  std::function<void(const std::string&)> handler_;
};

}  // namespace

namespace {

// Without a StatusNotifier host the indicator library falls back to an XEmbed
// icon of its own, and that fallback crashes on this platform's library
// (reading freed memory from a timer). So the indicator is made only when a
// host is there; otherwise the application has no tray icon.
bool status_notifier_host_present() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned == TRUE;
}

class AbsentTray final : public Tray {
 public:
  void set_menu(const std::vector<TrayMenuItem>&) override {}
  void set_tooltip(const std::string&) override {}
  void set_icon(const TrayIcon&) override {}
  void set_visible(bool) override {}
  void on_item_chosen(std::function<void(const std::string&)>) override {}
};

}  // namespace

std::unique_ptr<Tray> make_tray(const std::string& id, const std::string& icon_folder) {
  main_thread::assert_current();
  if (!status_notifier_host_present()) return std::make_unique<AbsentTray>();
  return std::make_unique<AyatanaTray>(id, icon_folder);
}

}  // namespace velmora::shell
