// The tray icon as an Ayatana indicator with a GTK menu.

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "shell/main_thread.h"
#include "shell/tray.h"

namespace velmora::shell {
namespace {

using ChosenHandler = std::function<void(const std::string&)>;

// A template keeps its alpha and takes the theme's text colour, as the menu
// text around it does.
void tint(std::vector<std::uint8_t>& pixels) {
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

bool valid_icon(const TrayIcon& icon) {
  return icon.width > 0 && icon.height > 0 &&
         icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4;
}

// A new reference to the icon's image, tinted when it is a template.
GdkPixbuf* icon_image(const TrayIcon& icon) {
  std::vector<std::uint8_t> pixels = icon.rgba;
  if (icon.template_image) tint(pixels);
  GdkPixbuf* borrowed = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                 icon.height, icon.width * 4, nullptr, nullptr);
  // Copied: the pixels go with this scope.
  GdkPixbuf* image = gdk_pixbuf_copy(borrowed);
  g_object_unref(borrowed);
  return image;
}

void item_activated(GtkMenuItem* item, gpointer data) {
  const auto* handler = static_cast<const ChosenHandler*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "velmora-id"));
  if (*handler && id != nullptr) (*handler)(id);
}

// `handler` must outlive the menu: both trays own theirs for their lifetime.
GtkMenu* build_menu(const std::vector<TrayMenuItem>& items, const ChosenHandler* handler) {
  GtkMenu* menu = GTK_MENU(gtk_menu_new());
  for (const TrayMenuItem& item : items) {
    bool separator = item.id.empty() && item.children.empty();
    GtkWidget* widget = separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.label.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    if (!item.children.empty()) {
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), GTK_WIDGET(build_menu(item.children, handler)));
    } else if (!item.id.empty()) {
      g_object_set_data_full(G_OBJECT(widget), "velmora-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(widget, "activate", G_CALLBACK(item_activated), const_cast<ChosenHandler*>(handler));
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  return menu;
}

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
    GtkMenu* menu = build_menu(items, handler_.get());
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
    if (!valid_icon(icon)) return;
    GdkPixbuf* image = icon_image(icon);
    const std::string path = icon_folder_ + "/" + icon.name + ".png";
    gboolean saved = gdk_pixbuf_save(image, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(image);
    if (!saved) return;
    app_indicator_set_icon_full(indicator_, icon.name.c_str(), "Velmora");
  }

  void set_visible(bool visible) override {
    app_indicator_set_status(indicator_, visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
  }

  void on_item_chosen(ChosenHandler handler) override { *handler_ = std::move(handler); }

 private:
  std::string icon_folder_;
  AppIndicator* indicator_ = nullptr;
  GtkMenu* menu_ = nullptr;
  // Held apart so the menus' signal data stays put; the old menus the
  // indicator may still hold are never activated after this object goes.
  std::unique_ptr<ChosenHandler> handler_ = std::make_unique<ChosenHandler>();
};

}  // namespace

namespace {

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// The XEmbed tray of desktops without a StatusNotifier host (a system tray
// panel). Any click opens the menu, as the indicator's does. Replaced menus are
// destroyed from the main loop's next turn, never inside an item's own signal.
class StatusIconTray final : public Tray {
 public:
  StatusIconTray() : icon_(gtk_status_icon_new()) {
    gtk_status_icon_set_tooltip_text(icon_, "Velmora");
    g_signal_connect(icon_, "activate", G_CALLBACK(clicked), this);
    g_signal_connect(icon_, "popup-menu", G_CALLBACK(popup_requested), this);
  }

  ~StatusIconTray() override {
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
    if (menu_ != nullptr) release(menu_);
  }

  void set_menu(const std::vector<TrayMenuItem>& items) override {
    main_thread::assert_current();
    GtkMenu* menu = build_menu(items, handler_.get());
    gtk_widget_show_all(GTK_WIDGET(menu));
    g_object_ref_sink(menu);
    if (menu_ != nullptr) release(menu_);
    menu_ = menu;
  }

  void set_tooltip(const std::string& text) override {
    main_thread::assert_current();
    gtk_status_icon_set_tooltip_text(icon_, text.c_str());
  }

  void set_icon(const TrayIcon& icon) override {
    main_thread::assert_current();
    if (!valid_icon(icon)) return;
    GdkPixbuf* image = icon_image(icon);
    gtk_status_icon_set_from_pixbuf(icon_, image);
    g_object_unref(image);
  }

  void set_visible(bool visible) override {
    main_thread::assert_current();
    gtk_status_icon_set_visible(icon_, visible ? TRUE : FALSE);
  }

  void on_item_chosen(ChosenHandler handler) override { *handler_ = std::move(handler); }

 private:
  // The replaced menu may be the one whose item is being activated right now.
  void release(GtkMenu* menu) {
    gtk_menu_popdown(menu);
    g_idle_add(
        [](gpointer data) -> gboolean {
          GtkWidget* widget = GTK_WIDGET(data);
          gtk_widget_destroy(widget);
          g_object_unref(widget);
          return G_SOURCE_REMOVE;
        },
        menu);
  }

  void popup() {
    if (menu_ == nullptr) return;
    GdkEvent* event = gtk_get_current_event();
    gtk_menu_popup_at_pointer(menu_, event);
    if (event != nullptr) gdk_event_free(event);
  }

  static void clicked(GtkStatusIcon*, gpointer data) { static_cast<StatusIconTray*>(data)->popup(); }
  static void popup_requested(GtkStatusIcon*, guint, guint, gpointer data) {
    static_cast<StatusIconTray*>(data)->popup();
  }

  GtkStatusIcon* icon_;
  GtkMenu* menu_ = nullptr;
  // Apart, so the menus' signal data has a fixed address.
  std::unique_ptr<ChosenHandler> handler_ = std::make_unique<ChosenHandler>();
};

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

namespace {

// A Wayland session whose desktop runs no StatusNotifier host has no tray:
// GTK's status icon is an X11 (XEmbed) icon, and every call on it fails there.
class AbsentTray final : public Tray {
 public:
  void set_menu(const std::vector<TrayMenuItem>&) override {}
  void set_tooltip(const std::string&) override {}
  void set_icon(const TrayIcon&) override {}
  void set_visible(bool) override {}
  void on_item_chosen(ChosenHandler) override {}
};

// Without a StatusNotifier host the indicator library falls back to an XEmbed
// icon of its own, and that fallback crashes on this platform's library
// (reading freed memory from a timer). So the indicator is made only when a
// host is there; otherwise a plain GTK status icon of our own takes its place.
//
// Asking the session bus takes a round trip (up to its time-out when the bus
// is slow), so the question goes out asynchronously and this tray keeps what
// it is given until the answer makes the real one.
class ProbedTray final : public Tray {
 public:
  ProbedTray(std::string id, std::string icon_folder)
      : id_(std::move(id)), icon_folder_(std::move(icon_folder)), probe_(new Probe{this, g_cancellable_new()}) {
    g_bus_get(G_BUS_TYPE_SESSION, probe_->cancellable, bus_ready, probe_);
  }

  ~ProbedTray() override {
    if (probe_ == nullptr) return;
    // The probe's callbacks still come (cancelled) and free it; they find no tray.
    probe_->tray = nullptr;
    g_cancellable_cancel(probe_->cancellable);
  }

  void set_menu(const std::vector<TrayMenuItem>& items) override {
    main_thread::assert_current();
    menu_ = items;
    if (real_) real_->set_menu(items);
  }
  void set_tooltip(const std::string& text) override {
    main_thread::assert_current();
    tooltip_ = text;
    if (real_) real_->set_tooltip(text);
  }
  void set_icon(const TrayIcon& icon) override {
    main_thread::assert_current();
    icon_ = icon;
    if (real_) real_->set_icon(icon);
  }
  void set_visible(bool visible) override {
    main_thread::assert_current();
    visible_ = visible;
    if (real_) real_->set_visible(visible);
  }
  void on_item_chosen(ChosenHandler handler) override {
    main_thread::assert_current();
    *handler_ = std::move(handler);
  }

 private:
  struct Probe {
    ProbedTray* tray;
    GCancellable* cancellable;
    GDBusConnection* bus = nullptr;
    ~Probe() {
      if (bus != nullptr) g_object_unref(bus);
      g_object_unref(cancellable);
    }
  };

  static void bus_ready(GObject*, GAsyncResult* result, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    probe->bus = g_bus_get_finish(result, nullptr);
    if (probe->bus == nullptr) {
      answered(probe, false);
      return;
    }
    g_dbus_connection_call(probe->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                           G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, probe->cancellable, owner_known, probe);
  }

  static void owner_known(GObject* bus, GAsyncResult* result, gpointer data) {
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    gboolean owned = FALSE;
    if (reply != nullptr) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    answered(static_cast<Probe*>(data), owned == TRUE);
  }

  static void answered(Probe* probe, bool host) {
    if (ProbedTray* tray = probe->tray) {
      tray->probe_ = nullptr;
      tray->settle(host);
    }
    delete probe;
  }

  void settle(bool host) {
    if (host) {
      real_ = std::make_unique<AyatanaTray>(id_, icon_folder_);
    } else if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) {
      real_ = std::make_unique<AbsentTray>();
    } else {
      real_ = std::make_unique<StatusIconTray>();
    }
    real_->on_item_chosen([handler = handler_.get()](const std::string& id) {
      if (*handler) (*handler)(id);
    });
    if (menu_) real_->set_menu(*menu_);
    if (tooltip_) real_->set_tooltip(*tooltip_);
    if (icon_) real_->set_icon(*icon_);
    if (visible_) real_->set_visible(*visible_);
  }

  std::string id_;
  std::string icon_folder_;
  Probe* probe_;  // until the answer; it outlives this tray when that goes first
  std::unique_ptr<Tray> real_;
  std::optional<std::vector<TrayMenuItem>> menu_;
  std::optional<std::string> tooltip_;
  std::optional<TrayIcon> icon_;
  std::optional<bool> visible_;
  std::unique_ptr<ChosenHandler> handler_ = std::make_unique<ChosenHandler>();
};

}  // namespace

std::unique_ptr<Tray> make_tray(const std::string& id, const std::string& icon_folder) {
  main_thread::assert_current();
  return std::make_unique<ProbedTray>(id, icon_folder);
}

}  // namespace velmora::shell
