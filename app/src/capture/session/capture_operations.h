#pragma once
// The running capture operations, keyed by the operation id a page chose (its
// parsed UUID, so every spelling of one UUID names one operation). A cancel that
// arrives before, during or after a capture is honoured exactly once: it leaves
// a cancelled marker that the capture's next begin or is_active sees.
//
// Thread ownership: any thread; one lock, held only for the map access itself.
// Helper cancellation and folder removal happen after it is released.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_error.h"
#include "core/uuid.h"
#include "settings/poisonable_mutex.h"

namespace velmora::capture::session {

inline constexpr std::size_t kMarkerPruneThreshold = 64;

struct ActiveOperation {
  std::string session_id;          // the screenshot session that receives the image
  std::string capture_session_id;  // the capture window's session (its label's UUID)
  bool uses_helper = false;        // a live capture through velmora-native, not a frozen crop

  bool operator==(const ActiveOperation&) const = default;
};

// An operation entry: active, or (none) the marker of a cancelled operation.
using CaptureOperation = std::optional<ActiveOperation>;

enum class CaptureOperationsError { invalid_id, already_active, unavailable };

bridge::CommandError to_command_error(CaptureOperationsError error);

class CaptureOperations {
 public:
  // True when registered; false when a cancel came first (its marker is gone then).
  std::expected<bool, CaptureOperationsError> begin(std::string_view operation_id, std::string_view session_id,
                                                    std::string_view capture_session_id, bool uses_helper);
  // Active for exactly that session (byte for byte).
  std::expected<bool, CaptureOperationsError> is_active(std::string_view operation_id, std::string_view session_id);
  // Removes the entry, active or marker.
  std::expected<void, CaptureOperationsError> finish_operation(std::string_view operation_id);
  // Removes every active entry of the session; markers stay.
  std::expected<void, CaptureOperationsError> finish_session(std::string_view session_id);

  // Puts a marker under the id (first pruning every marker when 64 or more
  // entries are held) and answers the entry it replaced.
  std::expected<CaptureOperation, CaptureOperationsError> cancel(std::string_view operation_id);
  // Turns every active entry of the capture session into a marker and answers
  // them; none when the store is broken.
  std::optional<std::vector<ActiveOperation>> cancel_capture_session(std::string_view capture_session_id);

  std::size_t size();

  // Test fault hook: the store behaves as if a holder had failed while holding.
  void break_for_testing();

 private:
  settings::PoisonableMutex<std::map<core::Uuid, CaptureOperation>> operations_{{}};
};

}  // namespace velmora::capture::session
