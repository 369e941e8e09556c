#include "shell/file_opener.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "core/log.h"

namespace velmora::shell::file_opener {

namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using OwnedError = std::unique_ptr<GError, ErrorFree>;

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr int kBusTimeoutMs = 1000;

// GIO spawns a desktop application without waiting for it (the child is
// reaped by an intermediate process), so the call returns once it has started.
std::expected<void, OpenError> launch(GAppInfo* application, GFile* file) {
  GList files{file, nullptr, nullptr};
  GError* raw = nullptr;
  gboolean launched = g_app_info_launch(application, &files, nullptr, &raw);
  OwnedError error(raw);
  if (!launched) {
    // The code only: GIO's message names the file.
    core::log::line("file-open-failed", {{"code", std::to_string(error ? error->code : -1)}});
    return std::unexpected(OpenError::launch_failed);
  }
  return {};
}

std::expected<void, OpenError> open_in_default(const std::string& path, const char* content_type, OpenError missing) {
  Owned<GAppInfo> application(g_app_info_get_default_for_type(content_type, FALSE));
  if (!application) return std::unexpected(missing);
  Owned<GFile> file(g_file_new_for_path(path.c_str()));
  return launch(application.get(), file.get());
}

bool bus_answers_true(GDBusConnection* bus, const char* method, GVariant* parameters, const char* reply_type) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", method, parameters,
                                                G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs,
                                                nullptr, nullptr);
  if (reply == nullptr) return false;
  bool found = false;
  if (g_str_equal(reply_type, "(b)")) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    found = owned != FALSE;
  } else {
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const gchar* name = nullptr;
    while (!found && g_variant_iter_next(names, "&s", &name)) found = g_str_equal(name, kFileManagerName);
    g_variant_iter_free(names);
  }
  g_variant_unref(reply);
  return found;
}

// A file manager that is running, or that the bus starts on demand.
bool file_manager_on_bus(GDBusConnection* bus) {
  return bus_answers_true(bus, "NameHasOwner", g_variant_new("(s)", kFileManagerName), "(b)") ||
         bus_answers_true(bus, "ListActivatableNames", nullptr, "(as)");
}

}  // namespace

std::expected<void, OpenError> open_with_default_application(const std::string& path, const std::string& content_type) {
  return open_in_default(path, content_type.c_str(), OpenError::no_handler);
}

std::expected<void, OpenError> show_in_file_manager(const std::string& path) {
  Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (bus && file_manager_on_bus(bus.get())) {
    std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr), g_free);
    if (uri) {
      const gchar* uris[] = {uri.get(), nullptr};
      // No reply is awaited: a file manager being started by the bus may take
      // seconds, and the window it opens is the answer the user sees.
      g_dbus_connection_call(bus.get(), kFileManagerName, "/org/freedesktop/FileManager1",
                             "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                             G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
      g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
      return {};
    }
  }
  std::unique_ptr<gchar, decltype(&g_free)> folder(g_path_get_dirname(path.c_str()), g_free);
  return open_in_default(folder.get(), "inode/directory", OpenError::no_file_manager);
}

}  // namespace velmora::shell::file_opener
