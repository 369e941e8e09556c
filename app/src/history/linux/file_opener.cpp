/*
 * Hands a path to the desktop, either by running xdg-open or by asking the file manager over
 * D-Bus. run_quietly starts the program and waits for its exit status; show_in_file_manager falls
 * back to it with the parent folder when any step of the bus call fails.
 */
#include "history/file_opener.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

extern char** environ;

namespace velmora::history::file_opener {

namespace {

constexpr const char* kOpener = "/usr/bin/xdg-open";

bool run_quietly(const std::string& argument) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // Descriptor 0 is opened for reading, 1 and 2 for writing, in the child only.
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  std::vector<char*> argv{const_cast<char*>(kOpener), const_cast<char*>(argument.c_str()), nullptr};
  pid_t pid = 0;
  int started = posix_spawn(&pid, kOpener, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal can interrupt the wait; giving up then would leave the child unreaped.
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool open_with_default_application(const std::string& path) { return run_quietly(path); }

bool show_in_file_manager(const std::string& path) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus != nullptr) {
    std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr), g_free);
    if (uri) {
      // ShowItems takes a null-terminated list of URIs and a startup id, left empty here. The call
      // waits at most 5000 ms.
      const gchar* uris[] = {uri.get(), nullptr};
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
          &error);
      if (reply != nullptr) {
        g_variant_unref(reply);
        g_object_unref(bus);
        return true;
      }
    }
    g_object_unref(bus);
  }
  // Set by either the failed connection or the failed call, never both, because the call is made
  // only with a connection.
  if (error != nullptr) g_error_free(error);
  return run_quietly(std::filesystem::path(path).parent_path().string());
}

}  // namespace velmora::history::file_opener
