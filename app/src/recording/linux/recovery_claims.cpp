#include "recording/linux/recovery_claims.h"

#include <mutex>
#include <set>
#include <utility>

namespace velmora::recording::linux {

namespace {

std::mutex claims_mutex;
std::set<std::string, std::less<>> claims;  // guarded by claims_mutex

}  // namespace

std::optional<SessionClaim> SessionClaim::take(std::string_view recordings_root, std::string_view session_id) {
  // A NUL never occurs in a path, so no two pairs share a key.
  std::string key = std::string(recordings_root) + '\0' + std::string(session_id);
  std::lock_guard lock(claims_mutex);
  if (!claims.insert(key).second) return std::nullopt;
  return SessionClaim(std::move(key));
}

SessionClaim::SessionClaim(SessionClaim&& other) noexcept : key_(std::exchange(other.key_, std::string())) {}

SessionClaim::~SessionClaim() {
  if (key_.empty()) return;
  std::lock_guard lock(claims_mutex);
  claims.erase(key_);
}

}  // namespace velmora::recording::linux
