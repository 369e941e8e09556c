/*
 * Looks up the stored answer to the screenshot permission in the portals' permission store.
 * stored_screenshot_grant() makes the D-Bus call and passes the permissions part of the reply to
 * screenshot_grant_in(), which reads the answer from it. Whatever is not a clear "yes" or "no", a
 * failed call included, ends as not_determined.
 */
#include "settings/permissions/linux/portal_permission_store.h"

#include <gio/gio.h>

#include <memory>
#include <string_view>

namespace velmora::settings::permissions {
namespace {

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

}  // namespace

PermissionStatus screenshot_grant_in(GVariant* permissions) {
  // The type is checked first because the lookup below works only on a dictionary with string
  // keys.
  if (!permissions || !g_variant_is_of_type(permissions, G_VARIANT_TYPE("a{sas}"))) return PermissionStatus::not_determined;
  std::unique_ptr<GVariant, VariantUnref> answers(g_variant_lookup_value(permissions, "", G_VARIANT_TYPE("as")));
  // Covers both a missing entry and an entry with an empty list, so child 0 exists below.
  if (!answers || g_variant_n_children(answers.get()) == 0) return PermissionStatus::not_determined;
  const char* first = nullptr;
  // The text is borrowed from answers and must not be freed; both comparisons happen while answers
  // is alive.
  g_variant_get_child(answers.get(), 0, "&s", &first);
  const std::string_view answer = first ? first : "";
  if (answer == "yes") return PermissionStatus::granted;
  if (answer == "no") return PermissionStatus::denied;
  return PermissionStatus::not_determined;
}

PermissionStatus stored_screenshot_grant(std::chrono::milliseconds limit) {
  GError* raw_error = nullptr;
  std::unique_ptr<GDBusConnection, ObjectUnref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (!bus) return PermissionStatus::not_determined;
  // GLib expects the error location to be null before each call that may set it.
  raw_error = nullptr;
  // Without the no-auto-start flag the bus may start the store for this call. The limit covers
  // this call only, not the connection to the bus above.
  std::unique_ptr<GVariant, VariantUnref> reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
      "org.freedesktop.impl.portal.PermissionStore", "Lookup", g_variant_new("(ss)", "screenshot", "screenshot"),
      G_VARIANT_TYPE("(a{sas}v)"), G_DBUS_CALL_FLAGS_NONE, static_cast<int>(limit.count()), nullptr,
      &raw_error));
  error.reset(raw_error);
  // No entry is an error of the store's own (NotFound): nothing was answered yet.
  if (!reply) return PermissionStatus::not_determined;
  // The reply is a pair, with the permissions first and the entry's data second. The child comes
  // with its own reference, released here.
  std::unique_ptr<GVariant, VariantUnref> permissions(g_variant_get_child_value(reply.get(), 0));
  return screenshot_grant_in(permissions.get());
}

}  // namespace velmora::settings::permissions
