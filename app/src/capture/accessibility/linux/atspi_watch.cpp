#include "capture/accessibility/linux/atspi_watch.h"

#include <atspi/atspi.h>

#include <cstring>

namespace velmora::capture::accessibility::linux {

namespace {

constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kDesktopPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kRegistryChildren =
    "type='signal',sender='org.a11y.atspi.Registry',path='/org/a11y/atspi/accessible/root',"
    "interface='org.a11y.atspi.Event.Object',member='ChildrenChanged'";
constexpr const char* kRegistryOwner =
    "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
    "arg0='org.a11y.atspi.Registry'";

}  // namespace

AtspiWatch::~AtspiWatch() { stop(); }

void AtspiWatch::start() {
  if (session_ == nullptr) {
    GError* error = nullptr;
    session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error) g_error_free(error);
    if (session_ != nullptr) {
      // Subscribed before the first trust question goes out on the same
      // connection, so no change after its answer is missed.
      subscriptions_[0] = g_dbus_connection_signal_subscribe(
          session_, "org.a11y.Bus", "org.freedesktop.DBus.Properties", "PropertiesChanged", "/org/a11y/bus", nullptr,
          G_DBUS_SIGNAL_FLAGS_NONE, on_status_signal, this, nullptr);
      subscriptions_[1] = g_dbus_connection_signal_subscribe(
          session_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
          "org.a11y.Bus", G_DBUS_SIGNAL_FLAGS_NONE, on_status_signal, this, nullptr);
    }
  }
  if (!filtering_) {
    DBusConnection* bus = atspi_get_a11y_bus();
    if (bus != nullptr && dbus_connection_add_filter(bus, on_bus_message, this, nullptr)) {
      // Without an error out-parameter the rules are sent without waiting.
      dbus_bus_add_match(bus, kRegistryChildren, nullptr);
      dbus_bus_add_match(bus, kRegistryOwner, nullptr);
      filtering_ = true;
    }
  }
}

void AtspiWatch::stop() {
  if (session_ != nullptr) {
    for (guint& id : subscriptions_) {
      if (id != 0) g_dbus_connection_signal_unsubscribe(session_, id);
      id = 0;
    }
    g_object_unref(session_);
    session_ = nullptr;
  }
  if (filtering_) {
    if (DBusConnection* bus = atspi_get_a11y_bus()) {
      dbus_bus_remove_match(bus, kRegistryChildren, nullptr);
      dbus_bus_remove_match(bus, kRegistryOwner, nullptr);
      dbus_connection_remove_filter(bus, on_bus_message, this);
    }
    filtering_ = false;
  }
}

void AtspiWatch::on_status_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                                  gpointer self) {
  ++static_cast<AtspiWatch*>(self)->status_changes_;
}

DBusHandlerResult AtspiWatch::on_bus_message(DBusConnection*, DBusMessage* message, void* self) {
  auto* watch = static_cast<AtspiWatch*>(self);
  if (dbus_message_is_signal(message, "org.a11y.atspi.Event.Object", "ChildrenChanged")) {
    // The registry's comes from the desktop's path. An application's own root
    // has the same path, but its events reach us only through rules of
    // libatspi's own, and one counted by mistake costs one look-up.
    if (dbus_message_has_path(message, kDesktopPath)) ++watch->application_changes_;
  } else if (dbus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged")) {
    const char* name = nullptr;
    if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) && name != nullptr &&
        std::strcmp(name, kRegistry) == 0)
      ++watch->application_changes_;
  }
  // Left for libatspi's own handlers too.
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

}  // namespace velmora::capture::accessibility::linux
