/*
 * Starts a session through a shell script and keeps the variables it prints. The constructor makes
 * a temporary folder, runs the script's start command with its output and errors sent to files
 * there, then reads either the variables or the reason for the failure. The destructor runs the
 * stop command before it deletes the folder. The remaining methods use the SESSION_USER variable
 * to hand commands and files to that user when the tests run as root.
 */
#include "support/wayland_session.h"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmora::native::testing {
namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(VELMORA_SOURCE_DIR) + "/tests/wayland/session";

// Wraps text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

WaylandSession::WaylandSession() {
  std::string tmpl = (fs::temp_directory_path() / "velmora-wayland.XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl holds the real path afterwards.
  if (!::mkdtemp(tmpl.data())) {
    reason_ = "no temporary folder";
    return;
  }
  folder_ = tmpl;
  // The session's user (nobody, when root runs the tests) must reach it.
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path session = folder_ / "session";
  const int status = std::system((quoted(kScript) + " start " + quoted(session.string()) + " >" +
                                  quoted((folder_ / "out").string()) + " 2>" + quoted((folder_ / "err").string()))
                                     .c_str());
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code != 0) {
    // Exit code 3 is the script's sign that this machine cannot run a session; other non-zero
    // codes count as a failed start.
    unavailable_ = code == 3;
    reason_ = read_all(folder_ / "err");
    return;
  }
  std::istringstream lines(read_all(folder_ / "out"));
  for (std::string line; std::getline(lines, line);) {
    // Splitting at the first = keeps later ones in the value, as in a bus address like
    // unix:path=/tmp/bus.
    const auto eq = line.find('=');
    if (eq != std::string::npos) environment_[line.substr(0, eq)] = line.substr(eq + 1);
  }
  started_ = true;
}

WaylandSession::~WaylandSession() {
  // Empty only when no folder was made. After a failed start the stop command still runs, to end
  // whatever had come up.
  if (folder_.empty()) return;
  (void)std::system((quoted(kScript) + " stop " + quoted((folder_ / "session").string())).c_str());
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string WaylandSession::variable(const std::string& name) const {
  const auto found = environment_.find(name);
  return found == environment_.end() ? std::string() : found->second;
}

std::vector<std::string> WaylandSession::as_session_user(std::vector<std::string> command) const {
  if (::geteuid() != 0) return command;
  const passwd* user = ::getpwnam(variable("SESSION_USER").c_str());
  if (!user) return command;
  std::vector<std::string> wrapped{"/usr/bin/setpriv", "--reuid=" + std::to_string(user->pw_uid),
                                   "--regid=" + std::to_string(user->pw_gid), "--clear-groups"};
  wrapped.insert(wrapped.end(), command.begin(), command.end());
  return wrapped;
}

void WaylandSession::give(const fs::path& path) const {
  if (::geteuid() != 0) return;
  if (const passwd* user = ::getpwnam(variable("SESSION_USER").c_str()))
    (void)::chown(path.c_str(), user->pw_uid, user->pw_gid);
}

}  // namespace velmora::native::testing
