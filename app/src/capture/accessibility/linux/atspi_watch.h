#pragma once
// Tells the AT-SPI tree when what it remembers between jobs may be out of date:
// the accessibility bus switched on or off (the launcher's org.a11y.Status
// changing, or the launcher coming or going) and applications registering or
// leaving (the registry's children-changed on the desktop, or the registry
// itself coming or going). The signals are delivered on the tree's main
// context, which the runner drains before every job, and while a job waits for
// replies (which reads the same connections), so a change is seen at the latest
// by the first job that starts after its signal arrived.

#include <dbus/dbus.h>
#include <gio/gio.h>

#include <cstdint>

namespace velmora::capture::accessibility::linux {

class AtspiWatch {
 public:
  AtspiWatch() = default;
  AtspiWatch(const AtspiWatch&) = delete;
  AtspiWatch& operator=(const AtspiWatch&) = delete;
  ~AtspiWatch();

  // On the tree's thread, once libatspi is set up. Watches what it can reach.
  void start();
  // Before the tree's main context goes.
  void stop();

  // Whether the bus launcher is watched; without it the trust is asked every time.
  bool watching_status() const { return session_ != nullptr; }
  // Whether the registry is watched; without it applications are looked up every time.
  bool watching_applications() const { return filtering_; }
  // Each change counts one.
  std::uint64_t status_changes() const { return status_changes_; }
  std::uint64_t application_changes() const { return application_changes_; }

 private:
  static void on_status_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                               gpointer self);
  static DBusHandlerResult on_bus_message(DBusConnection*, DBusMessage* message, void* self);

  GDBusConnection* session_ = nullptr;
  guint subscriptions_[2] = {0, 0};
  bool filtering_ = false;
  std::uint64_t status_changes_ = 0;
  std::uint64_t application_changes_ = 0;
};

}  // namespace velmora::capture::accessibility::linux
