/*
 * Keeps one private folder per screenshot session on disk and, in memory, a map from session id to
 * paths and another from session id to owning window. Creating a session makes the folder first
 * and registers it last, while cleanup works the other way round, removing the folder before the
 * map entries. Lookups check the id's form, copy the paths out under the sessions lock and then,
 * where ownership counts, consult the owner map under its own lock. A lock that can no longer be
 * taken is reported as state_unavailable, and operating system failures are logged and returned as
 * filesystem errors.
 */
#include "capture/session/session_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "bridge/app_identity.h"
#include "core/log.h"
#include "core/uuid.h"

namespace velmora::capture::session {

namespace {

namespace fs = std::filesystem;

constexpr mode_t kPrivateFolder = 0700;

// For raw system calls. Callers pass errno as an argument, so it is read before the logging here
// can change it.
SessionError filesystem_error(const char* call, int err) {
  core::log::line("session_filesystem_failed", {{"call", call}, {"errno", std::to_string(err)}});
  return SessionError(SessionErrorKind::filesystem, std::error_code(err, std::generic_category()));
}

SessionError filesystem_error(const char* call, const std::error_code& ec) {
  core::log::line("session_filesystem_failed", {{"call", call}, {"error", ec.message()}});
  return SessionError(SessionErrorKind::filesystem, ec);
}

// mkdir -p with private folders. An ancestor may be a link to a folder (a cache
// moved to another disk); the last component must end up a folder.
std::expected<void, SessionError> create_private_folders(const fs::path& path) {
  fs::path built;
  for (const auto& part : path) {
    // Each prefix is tried in turn: for "/home/u/.cache" that is "/", "/home", "/home/u" and
    // "/home/u/.cache". Folders that already exist keep their mode, as only those made here get
    // 0700.
    built /= part;
    if (::mkdir(built.c_str(), kPrivateFolder) == 0) continue;
    if (errno != EEXIST) return std::unexpected(filesystem_error("mkdir", errno));
    struct stat info;
    // EEXIST says only that something has this name. stat follows links, so a link to a folder
    // passes, while a plain file is reported as ENOTDIR rather than as the less telling EEXIST.
    if (::stat(built.c_str(), &info) != 0) return std::unexpected(filesystem_error("stat", errno));
    if (!S_ISDIR(info.st_mode)) return std::unexpected(filesystem_error("mkdir", ENOTDIR));
  }
  return {};
}

// Checks the form only. The maps are keyed by exact text, so an id can pass here and still not be
// found.
bool is_uuid(std::string_view id) { return core::Uuid::parse_any(id).has_value(); }

}  // namespace

fs::path default_session_root() {
  fs::path cache;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // A relative or empty XDG_CACHE_HOME is ignored, as the first character must be a slash. With it
  // unset and HOME=/home/u, the root lies under /home/u/.cache; without HOME it lies under
  // /.cache.
  if (xdg != nullptr && xdg[0] == '/') {
    cache = xdg;
  } else {
    const char* home = std::getenv("HOME");
    cache = fs::path(home != nullptr ? home : "/") / ".cache";
  }
  return cache / bridge::kBundleIdentifier / "sessions";
}

SessionStore::SessionStore() : SessionStore(default_session_root()) {}

SessionStore::SessionStore(fs::path root) : root_(std::move(root)) {}

std::expected<void, SessionError> SessionStore::purge_stale() {
  // lstat rather than stat first: a dangling link at the root must be removed
  // too, or creating the folder would fail on it at every start.
  struct stat info;
  if (::lstat(root_.c_str(), &info) == 0) {
    std::error_code ec;
    if (S_ISDIR(info.st_mode)) {
      // remove_all deletes links inside the tree without following them, and the unlink below
      // likewise removes a link at the root, not its target.
      fs::remove_all(root_, ec);
      if (ec) return std::unexpected(filesystem_error("remove_all", ec));
    } else if (::unlink(root_.c_str()) != 0) {
      return std::unexpected(filesystem_error("unlink", errno));
    }
  } else if (errno != ENOENT) {
    return std::unexpected(filesystem_error("lstat", errno));
  }
  return create_private_folders(root_);
}

// Makes the root again if it has gone since start-up. The source and rendered files are only named
// here, not created.
std::expected<SessionPaths, SessionError> SessionStore::create_image(OutputFormat format) {
  if (auto created = create_private_folders(root_); !created) return std::unexpected(created.error());
  SessionPaths paths;
  paths.id = core::Uuid::v4().to_string();
  paths.directory = root_ / paths.id;
  // Unlike the parents, this folder must be new: EEXIST is an error here, so two sessions cannot
  // share a folder.
  if (::mkdir(paths.directory.c_str(), kPrivateFolder) != 0) return std::unexpected(filesystem_error("mkdir", errno));
  paths.source = paths.directory / ("source." + std::string(extension(format)));
  paths.rendered = paths.directory / "rendered.png";
  // On a broken lock the folder stays behind for the next start-up purge.
  bool inserted = sessions_.with_lock([&](auto& sessions) { sessions.emplace(paths.id, paths); });
  if (!inserted) return std::unexpected(SessionErrorKind::state_unavailable);
  return paths;
}

std::expected<SessionPaths, SessionError> SessionStore::create_owned(std::string_view owner) {
  return create_owned(OutputFormat::png, owner);
}

// Registers the session first and then its owner, in two separate lock holds. If the owner cannot
// be recorded, the caller gets an error and never learns the id.
std::expected<SessionPaths, SessionError> SessionStore::create_owned(OutputFormat format, std::string_view owner) {
  auto paths = create_image(format);
  if (!paths) return paths;
  bool recorded = owners_.with_lock([&](auto& owners) { owners.insert_or_assign(paths->id, std::string(owner)); });
  if (!recorded) return std::unexpected(SessionErrorKind::state_unavailable);
  return paths;
}

// The result has two layers: the outer optional is empty when the lock is broken, the inner one
// when the id is unknown. The paths are a copy, so they stay readable after the lock is released,
// though a cleanup may remove the folder they point to.
std::expected<SessionPaths, SessionError> SessionStore::get(std::string_view id) {
  if (!is_uuid(id)) return std::unexpected(SessionErrorKind::invalid_session_id);
  auto found = sessions_.with_lock([&](auto& sessions) -> std::optional<SessionPaths> {
    auto it = sessions.find(std::string(id));
    if (it == sessions.end()) return std::nullopt;
    return it->second;
  });
  if (!found) return std::unexpected(SessionErrorKind::state_unavailable);
  if (!*found) return std::unexpected(SessionErrorKind::session_not_found);
  return std::move(**found);
}

// Needs an owner entry equal to `owner`, so a session made by create_image alone is refused here,
// whereas get_for_caller accepts it.
std::expected<SessionPaths, SessionError> SessionStore::get_owned(std::string_view id, std::string_view owner) {
  auto paths = get(id);
  if (!paths) return paths;
  auto owned = owners_.with_lock([&](auto& owners) {
    auto it = owners.find(std::string(id));
    return it != owners.end() && it->second == owner;
  });
  if (!owned) return std::unexpected(SessionErrorKind::state_unavailable);
  // An unknown and a foreign session look the same to the caller.
  if (!*owned) return std::unexpected(SessionErrorKind::session_not_found);
  return paths;
}

std::expected<SessionPaths, SessionError> SessionStore::get_for_caller(std::string_view id, std::string_view caller) {
  auto paths = get(id);
  if (!paths) return paths;
  auto allowed = owners_.with_lock([&](auto& owners) {
    auto it = owners.find(std::string(id));
    // A missing owner entry means the session is open to every window; this is the one difference
    // from get_owned.
    return it == owners.end() || it->second == caller;
  });
  if (!allowed) return std::unexpected(SessionErrorKind::state_unavailable);
  if (!*allowed) return std::unexpected(SessionErrorKind::session_not_found);
  return paths;
}

std::expected<void, SessionError> SessionStore::cleanup(std::string_view id) {
  if (!is_uuid(id)) return std::unexpected(SessionErrorKind::invalid_session_id);
  auto known = sessions_.with_lock([&](auto& sessions) -> std::optional<fs::path> {
    auto it = sessions.find(std::string(id));
    if (it == sessions.end()) return std::nullopt;
    return it->second.directory;
  });
  if (!known) return std::unexpected(SessionErrorKind::state_unavailable);
  // Makes a repeated cleanup harmless: the second call finds no entry and succeeds.
  if (!*known) return {};
  // The folder goes first: when its removal fails the session stays known and a
  // later cleanup can try again.
  std::error_code ec;
  fs::remove_all(**known, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(filesystem_error("remove_all", ec));
  // The session entry goes before the owner entry. In the other order, a lookup between the two
  // steps would find a session without an owner, and get_for_caller would hand it to any window.
  if (!sessions_.with_lock([&](auto& sessions) { sessions.erase(std::string(id)); })) {
    return std::unexpected(SessionErrorKind::state_unavailable);
  }
  if (!owners_.with_lock([&](auto& owners) { owners.erase(std::string(id)); })) {
    return std::unexpected(SessionErrorKind::state_unavailable);
  }
  return {};
}

void SessionStore::break_for_testing() {
  // The exception has to leave the callback while the lock is held, which is the failure being
  // imitated. It is caught outside with_lock so that the second mutex gets the same treatment.
  auto fail = [](auto&) { throw std::runtime_error("test fault"); };
  try {
    sessions_.with_lock(fail);
  } catch (const std::runtime_error&) {
  }
  try {
    owners_.with_lock(fail);
  } catch (const std::runtime_error&) {
  }
}

}  // namespace velmora::capture::session
