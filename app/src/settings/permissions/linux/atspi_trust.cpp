/*
 * Asks the accessibility bus over the session bus whether it is present and enabled, and can ask
 * it to switch on. trusted() needs both answers, an address and a true IsEnabled, and treats a
 * failed step as not trusted. request() sends its Set call at most once per process, guarded by
 * the shared atomic flag, and then takes its answer from trusted(). The calls are synchronous, so
 * the calling thread waits for them.
 */
#include "settings/permissions/linux/atspi_trust.h"

#include <gio/gio.h>

#include <memory>

namespace velmora::settings::permissions::linux_platform {

std::atomic<bool> PERMISSION_PROMPT_REQUESTED{false};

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

using Connection = std::unique_ptr<GDBusConnection, GObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Null when there is no session bus. The error is taken over only so that it is freed; callers
// test the connection alone.
Connection session_bus() {
  GError* raw_error = nullptr;
  Connection session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  std::unique_ptr<GError, ErrorFree> error(raw_error);
  return session;
}

// Never auto-start the bus launcher: asking must not change what it reports.
Variant call(GDBusConnection* bus, const char* interface, const char* method, GVariant* arguments,
             const GVariantType* reply_type) {
  GError* raw_error = nullptr;
  // The call takes over a floating arguments value, so callers pass g_variant_new() results
  // without releasing them. A reply of another type than reply_type comes back as an error, hence
  // as null.
  Variant reply(g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", interface, method, arguments,
                                            reply_type, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
                                            &raw_error));
  std::unique_ptr<GError, ErrorFree> error(raw_error);
  return reply;
}

}  // namespace

bool AtspiTrust::trusted() const {
  Connection session = session_bus();
  if (!session) return false;
  Variant address = call(session.get(), "org.a11y.Bus", "GetAddress", nullptr, G_VARIANT_TYPE("(s)"));
  if (!address) return false;
  const gchar* text = nullptr;
  // "&s" borrows the text from the reply, so it is valid only while address lives and must not be
  // freed.
  g_variant_get(address.get(), "(&s)", &text);
  if (text == nullptr || text[0] == '\0') return false;
  Variant enabled = call(session.get(), "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"));
  if (!enabled) return false;
  GVariant* inner = nullptr;
  // Properties.Get wraps the value in a variant. "v" hands out a new reference to the inner value,
  // which the next line takes over.
  g_variant_get(enabled.get(), "(v)", &inner);
  Variant value(inner);
  return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value.get());
}

bool AtspiTrust::request() const {
  if (trusted()) return true;
  bool asked = false;
  // The exchange succeeds for one caller only, even when several threads ask at once; the others
  // go straight to the final check.
  if (!trusted() && PERMISSION_PROMPT_REQUESTED.compare_exchange_strong(asked, true)) {
    if (Connection session = session_bus()) {
      (void)call(session.get(), "org.freedesktop.DBus.Properties", "Set",
                 g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr);
    }
  }
  // The reply to Set is ignored, so the state is read again instead of assuming that the bus was
  // switched on.
  return trusted();
}

}  // namespace velmora::settings::permissions::linux_platform
