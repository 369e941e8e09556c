#pragma once
// One running velmora per user: the first process holds an flock on a lock file
// and listens on a Unix socket beside it; a later launch forwards its arguments
// there and exits. Both sides check that the peer runs as the same user, so
// another account can neither receive nor inject a launch.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/unique_fd.h"
#include "shell/launch_reader.h"

namespace velmora::shell {

enum class SingleInstanceError {
  no_runtime_folder,  // no private folder for the lock and socket
  lock_failed,
  socket_failed,
  primary_unreachable,  // the lock is held but nobody answers on the socket
  peer_refused,         // the socket belongs to another user
  forward_failed,
};

const char* message(SingleInstanceError error);

namespace instance_wire {

// One forwarded launch: a 4-byte big-endian length, then {"args":[...]}.
inline constexpr std::size_t kMaxMessage = 64 * 1024;
std::expected<std::string, SingleInstanceError> encode(const std::vector<std::string>& args);
// `frame` holds the whole message including the length prefix.
std::optional<std::vector<std::string>> decode(std::string_view frame);

}  // namespace instance_wire

// The folder for the lock and socket: $XDG_RUNTIME_DIR when it is absolute, ours
// and 0700; else /tmp/velmora-<uid>, created 0700 and refused unless ours, private
// and not a link.
std::expected<std::string, SingleInstanceError> instance_folder(const std::optional<std::string>& xdg_runtime_dir);

class SingleInstance {
 public:
  using LaunchHandler = std::function<void(std::vector<std::string> args)>;

  enum class Role { primary, forwarded };

  // Takes the lock or, when another process holds it, forwards `args` to it.
  // Blocking: runs before the main loop exists.
  static std::expected<SingleInstance, SingleInstanceError> acquire(const std::string& folder,
                                                                    std::string_view identifier,
                                                                    const std::vector<std::string>& args);
  // Movable until serve(): the main loop then holds a pointer to this object.
  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  ~SingleInstance();

  Role role() const { return role_; }

  // Primary only; main thread. Serves forwarded launches on the default main
  // context, calling `on_launch` on the main thread for each one.
  void serve(LaunchHandler on_launch);

  // Accepts and answers one pending connection (exposed for the serve loop).
  void accept_one();

 private:
  SingleInstance() = default;

  Role role_ = Role::forwarded;
  core::UniqueFd lock_;
  core::UniqueFd listener_;
  std::string socket_path_;
  unsigned source_ = 0;
  std::shared_ptr<LaunchHandler> on_launch_;
  std::unique_ptr<LaunchReader> reader_;  // made by serve()
};

}  // namespace velmora::shell
