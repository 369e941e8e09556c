// The tray icon as an Ayatana indicator with a GTK menu.

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "shell/main_thread.h"
#include "shell/tray.h"

namespace velmora::shell {
namespace {

class AyatanaTray final : public Tray {
 public:
  AyatanaTray(const std::string& id, const std::string& icon_name) {
    indicator_ = app_indicator_new(id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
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
    gtk_widget_destroy(GTK_WIDGET(menu_));
    g_object_unref(menu_);
    menu_ = menu;
  }

  void set_tooltip(const std::string& text) override { app_indicator_set_title(indicator_, text.c_str()); }

  void set_visible(bool visible) override {
    app_indicator_set_status(indicator_, visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
  }

  void on_item_chosen(std::function<void(const std::string&)> handler) override { handler_ = std::move(handler); }

 private:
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

  AppIndicator* indicator_ = nullptr;
  GtkMenu* menu_ = nullptr;
  std::function<void(const std::string&)> handler_;
};

}  // namespace

std::unique_ptr<Tray> make_tray(const std::string& id, const std::string& icon_name) {
  main_thread::assert_current();
  return std::make_unique<AyatanaTray>(id, icon_name);
}

}  // namespace velmora::shell
