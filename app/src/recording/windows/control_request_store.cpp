/*
 * Passes a session id between callers through a single locked slot; a request overwrites it and a
 * take empties it.
 */
#include "recording/windows/control_request_store.h"

#include <utility>

namespace velmora::recording::windows {

void RecordingControlRequestStore::request(std::string session_id) {
  std::lock_guard lock(mutex_);
  session_id_ = std::move(session_id);
}

std::optional<std::string> RecordingControlRequestStore::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(session_id_, std::nullopt);
}

}  // namespace velmora::recording::windows
