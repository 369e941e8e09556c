#pragma once
// One message of the interaction recorder to the shortcut badge.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::native::recording {

struct RecordingShortcutUpdate {
  // Grows with every update of one recorder; stale ones are dropped.
  std::uint64_t revision = 0;
  // Modifier names first, the main key last; none: hide the badge.
  std::optional<std::vector<std::string>> keys;
  // CLOCK_MONOTONIC seconds at which the badge goes; none: hide it.
  std::optional<double> expires_at;
  bool operator==(const RecordingShortcutUpdate&) const = default;
};

}  // namespace velmora::native::recording
