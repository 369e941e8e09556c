#pragma once
// The capture target that produced each screenshot session's source image, so a
// scrolling capture started from the editor can capture the same place again.
//
// Thread ownership: any thread; one lock, held only for the map access.

#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/command_error.h"
#include "platform/types.h"
#include "settings/poisonable_mutex.h"

namespace velmora::capture::session {

class CapturedTargets {
 public:
  // Replaces an earlier target of the session. A broken store drops the request.
  std::expected<void, bridge::CommandError> record(std::string_view session_id, platform::types::CaptureRequest request);
  std::expected<platform::types::CaptureRequest, bridge::CommandError> get(std::string_view session_id);
  // Also succeeds when the session has no target.
  std::expected<void, bridge::CommandError> remove(std::string_view session_id);

  // Test fault hook: the store behaves as if a holder had failed while holding.
  void break_for_testing();

 private:
  settings::PoisonableMutex<std::unordered_map<std::string, platform::types::CaptureRequest>> targets_{{}};
};

}  // namespace velmora::capture::session
