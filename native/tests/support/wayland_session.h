#pragma once
// A private headless Wayland session (sway and its rootless Xwayland) for one
// test, started and ended by tests/wayland/session.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velmora::native::testing {

class WaylandSession {
 public:
  WaylandSession();
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  bool running() const { return started_; }
  // Why the session is not running: this machine cannot run one (no sway)
  // when `unavailable()`, else the start failed.
  const std::string& reason() const { return reason_; }
  bool unavailable() const { return unavailable_; }
  // WAYLAND_DISPLAY, DISPLAY (Xwayland's), SWAYSOCK, DBUS_SESSION_BUS_ADDRESS,
  // XDG_SESSION_TYPE and XDG_CURRENT_DESKTOP.
  const std::map<std::string, std::string>& environment() const { return environment_; }
  std::string variable(const std::string& name) const;

  // `command` run as the session's user, as a program of the session runs:
  // a root test's own X connection would share no memory with Xwayland, and
  // its grabs would fail where the session user's succeed.
  std::vector<std::string> as_session_user(std::vector<std::string> command) const;
  // Makes `path` the session user's, so that such a command may write in it.
  void give(const std::filesystem::path& path) const;

 private:
  std::filesystem::path folder_;
  bool started_ = false;
  bool unavailable_ = false;
  std::string reason_;
  std::map<std::string, std::string> environment_;
};

}  // namespace velmora::native::testing
