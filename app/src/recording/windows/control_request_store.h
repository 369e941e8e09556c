#pragma once
// The recording whose cancel confirmation has been asked of the control bar and
// not yet taken by it.

#include <mutex>
#include <optional>
#include <string>

namespace velmora::recording::windows {

class RecordingControlRequestStore {
 public:
  // Replaces any earlier request.
  void request(std::string session_id);
  // The stored request; the store is empty afterwards.
  std::optional<std::string> take();

 private:
  std::mutex mutex_;
  std::optional<std::string> session_id_;  // guarded by mutex_
};

}  // namespace velmora::recording::windows
