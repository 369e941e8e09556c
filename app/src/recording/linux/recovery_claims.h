#pragma once
// The session folders a recovery or a discard of an interrupted recording is
// working on. A recovery may run its helper on a folder for up to two hours;
// while it does, neither a second recovery nor a discard may start on the same
// folder, and a discard under way keeps a recovery out in turn.
//
// One set for the whole process, keyed by the recordings folder and the
// session identifier, with its own lock (never held while another is taken).

#include <optional>
#include <string>
#include <string_view>

namespace velmora::recording::linux {

class SessionClaim {
 public:
  // None when the session is claimed already.
  static std::optional<SessionClaim> take(std::string_view recordings_root, std::string_view session_id);

  SessionClaim(SessionClaim&& other) noexcept;
  SessionClaim& operator=(SessionClaim&&) = delete;
  SessionClaim(const SessionClaim&) = delete;
  ~SessionClaim();

 private:
  explicit SessionClaim(std::string key) : key_(std::move(key)) {}
  std::string key_;  // empty once moved from
};

}  // namespace velmora::recording::linux
