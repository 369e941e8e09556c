#pragma once
// Screenshot sessions: one private scratch folder per screenshot the user can
// still edit, copy, save or share, under the cache folder's "sessions".
//
// Thread ownership: any thread. `sessions_` and `owners_` each have their own
// lock, never held together and never across file work. Everything that creates
// or removes folders blocks: call it from the blocking pool, never the GTK main
// thread. Folders are created 0700 (before the umask), so no other user on the
// machine can read a screenshot.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "capture/session/output_format.h"
#include "capture/session/session_error.h"
#include "settings/poisonable_mutex.h"

namespace velmora::capture::session {

struct SessionPaths {
  std::string id;  // lower-case hyphenated version 4 UUID
  std::filesystem::path directory;
  std::filesystem::path source;    // "source.png" or "source.jpg"
  std::filesystem::path rendered;  // "rendered.png", whatever the output format

  bool operator==(const SessionPaths&) const = default;
};

// `$XDG_CACHE_HOME/com.velmora.desktop/sessions` (XDG_CACHE_HOME when it is an
// absolute path, else `$HOME/.cache`).
std::filesystem::path default_session_root();

class SessionStore {
 public:
  // Roots at default_session_root(); touches no file.
  SessionStore();
  explicit SessionStore(std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }

  // Start-up: whatever an earlier run left at the root (a folder tree, a file, a
  // link, a dangling link) is removed without following links, and an empty
  // root is created. Must finish before any window can call a command.
  std::expected<void, SessionError> purge_stale();

  std::expected<SessionPaths, SessionError> create_image(OutputFormat format);
  // A png session that only `owner` (a window label) can look up with get_owned.
  std::expected<SessionPaths, SessionError> create_owned(std::string_view owner);
  // The same in `format` (a history re-edit of a JPEG keeps its format).
  std::expected<SessionPaths, SessionError> create_owned(OutputFormat format, std::string_view owner);

  // Ids are looked up as the exact text this store wrote; another spelling of
  // the same UUID is not found.
  std::expected<SessionPaths, SessionError> get(std::string_view id);
  std::expected<SessionPaths, SessionError> get_owned(std::string_view id, std::string_view owner);
  // What a command called by the window `caller` may use: an owned session only
  // from its owner (another window's session reads as not found), a session
  // without an owner from any window.
  std::expected<SessionPaths, SessionError> get_for_caller(std::string_view id, std::string_view caller);

  // Removes the folder, then forgets the session. A folder that is already gone
  // is fine; any other removal failure keeps the session known for a retry. An
  // unknown well-formed id succeeds and touches nothing.
  std::expected<void, SessionError> cleanup(std::string_view id);

  // Test fault hook: both locks behave as if a holder had failed while holding.
  void break_for_testing();

 private:
  std::filesystem::path root_;
  settings::PoisonableMutex<std::unordered_map<std::string, SessionPaths>> sessions_{{}};
  settings::PoisonableMutex<std::unordered_map<std::string, std::string>> owners_{{}};
};

}  // namespace velmora::capture::session
