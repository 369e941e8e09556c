#include "commands/linux/atspi_trust.h"

#include <gio/gio.h>

#include <memory>

namespace velmora::commands::linux_platform {

namespace {

// Short enough for the main thread; a bus that is running answers in well
// under a millisecond.
constexpr int kCallTimeoutMs = 250;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

bool AtspiTrust::trusted() const {
  GError* raw_error = nullptr;
  std::unique_ptr<GDBusConnection, GObjectUnref> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (!session) return false;
  // Never auto-start the bus launcher: asking must not change what it reports.
  std::unique_ptr<GVariant, VariantUnref> reply(g_dbus_connection_call_sync(
      session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &raw_error));
  error.reset(raw_error);
  if (!reply) return false;
  const gchar* address = nullptr;
  g_variant_get(reply.get(), "(&s)", &address);
  return address != nullptr && address[0] != '\0';
}

}  // namespace velmora::commands::linux_platform
