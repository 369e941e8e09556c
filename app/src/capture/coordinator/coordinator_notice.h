#pragma once
// The one notice that waits for the coordinator window: a capture that failed
// to start (with its workflow word and error) or a request for permission help.
// A new notice replaces the waiting one; the coordinator takes it once.
//
// Threads: any; the lock is held only for the swap of the value.

#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "bridge/command_error.h"
#include "core/json.h"
#include "core/poisonable_mutex.h"

namespace velmora::capture::coordinator {

struct CaptureFailedNotice {
  std::string workflow;  // "screenshot", "text" or "recording"
  bridge::CommandError error;
  bool operator==(const CaptureFailedNotice&) const = default;
};
struct PermissionHelpNotice {
  bool operator==(const PermissionHelpNotice&) const = default;
};

struct CoordinatorNotice {
  std::variant<CaptureFailedNotice, PermissionHelpNotice> value;

  core::json::Json to_json() const;
  bool operator==(const CoordinatorNotice&) const = default;
};

// "The coordinator state is temporarily unavailable." (internal, recoverable).
bridge::CommandError coordinator_state_unavailable();

class CoordinatorNoticeStore {
 public:
  // A broken store drops the notice.
  std::expected<void, bridge::CommandError> publish(CoordinatorNotice notice);
  // The waiting notice, leaving none.
  std::expected<std::optional<CoordinatorNotice>, bridge::CommandError> take();

  // Test fault hook: the store behaves as if a holder had failed while holding.
  void break_for_testing();

 private:
  core::PoisonableMutex<std::optional<CoordinatorNotice>> notice_{std::nullopt};
};

}  // namespace velmora::capture::coordinator
