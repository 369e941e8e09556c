/*
 * Reads and replaces a one-line token in a file under the user's state directory. Both functions
 * ask grant_path() for the place and do nothing when it yields none; a new token goes to a
 * neighbouring part file first.
 */
#include "linux/screen_grant_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/log.h"
#include "core/unique_fd.h"

namespace velmora::native::linux_platform {
namespace {

namespace fs = std::filesystem;

// A token is a short printable word; anything longer was never the portal's.
constexpr std::size_t kMaxToken = 4096;

fs::path grant_path() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative value is passed over, or the file's place would depend on the working directory.
  if (state && *state == '/') return fs::path(state) / "velmora" / "screencast-grant";
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return {};
  return fs::path(home) / ".local" / "state" / "velmora" / "screencast-grant";
}

}  // namespace

std::string read_screen_grant() {
  const fs::path path = grant_path();
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  std::string token((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that is missing or cannot be opened yields an empty token, which passes through here as
  // none kept.
  if (token.size() > kMaxToken || token.find_first_of("\n\r") != std::string::npos) return {};
  return token;
}

void keep_screen_grant(const std::string& token) {
  const fs::path path = grant_path();
  if (path.empty() || token.empty() || token.size() > kMaxToken) return;
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  const fs::path part = path.string() + ".part";
  {
    core::UniqueFd fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    // A short write counts as failure. The sync comes before the rename, so that the final name is
    // not given to data still missing from the disk.
    const bool written = fd && ::write(fd.get(), token.data(), token.size()) == static_cast<ssize_t>(token.size()) &&
                         ::fsync(fd.get()) == 0;
    if (!written) {
      core::log::line("screencast-grant-unsaved", {{"path", part.string()}});
      fs::remove(part, error);
      return;
    }
  }
  // The part file lies in the same directory, so the rename swaps the token in one step.
  fs::rename(part, path, error);
  if (error) core::log::line("screencast-grant-unsaved", {{"path", path.string()}});
}

}  // namespace velmora::native::linux_platform
