#pragma once
// The records the update commands answer and the events carry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace velmora::lifecycle {

enum class UpdatePhase : std::uint8_t {
  disabled,        // no usable channel; final for the process
  idle,            // channel configured, nothing checked yet
  checking,
  upToDate,
  available,       // a release is held as the pending update
  downloading,
  installing,      // downloaded; being verified and installed
  readyToRestart,
  error,           // the last check or installation failed, or the state is unavailable
};

std::string_view phase_word(UpdatePhase phase);

// A snapshot of the update state, without the pending update itself.
struct UpdateStatus {
  std::string current_version;
  bool channel_available = false;
  UpdatePhase phase = UpdatePhase::disabled;
  std::optional<std::int64_t> last_checked_at_ms;
  std::optional<std::string> update_version;
  std::optional<std::string> notes;
  std::optional<std::uint8_t> progress_percent;
  std::optional<std::string> error_message;
  bool operator==(const UpdateStatus&) const = default;
};

// What `lifecycle_status`, `check_for_updates` and `install_update` answer.
struct LifecycleStatus {
  UpdateStatus update;
  bool launch_at_login = false;
  core::json::Json to_json() const;
};

// The payload of "lifecycle-update-progress".
struct UpdateProgress {
  UpdatePhase phase = UpdatePhase::downloading;  // downloading or installing
  std::optional<std::uint8_t> percent;
  bool operator==(const UpdateProgress&) const = default;
  core::json::Json to_json() const;
};

inline constexpr std::string_view kUpdateProgressEvent = "lifecycle-update-progress";
inline constexpr std::string_view kLifecycleStatusEvent = "lifecycle-status";

}  // namespace velmora::lifecycle
