#pragma once
// One line of a recording's interaction-events.jsonl as the edit export reads
// it: a cursor position, a click or a keyboard shortcut, timed in milliseconds
// of active recording time (or of the output timeline once re-timed).
// Positions are fractions of the capture area; without a coordinate space y is
// measured from the bottom edge, as the oldest recordings wrote it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json.h"

namespace velmora::native::recording {

enum class InteractionCoordinateSpace { captureTopLeft };
enum class InteractionCursorRendering { source };  // the video itself shows the pointer
enum class InteractionMouseButton { left, right, other };

struct InteractionCursorEvent {
  std::int64_t timestamp_ms = 0;
  double x = 0;
  double y = 0;
  std::optional<InteractionCoordinateSpace> coordinate_space;
  std::optional<InteractionCursorRendering> cursor_rendering;
  bool operator==(const InteractionCursorEvent&) const = default;
};

struct InteractionClickEvent {
  std::int64_t timestamp_ms = 0;
  double x = 0;
  double y = 0;
  InteractionMouseButton button = InteractionMouseButton::left;
  std::optional<InteractionCoordinateSpace> coordinate_space;
  bool operator==(const InteractionClickEvent&) const = default;
};

struct InteractionShortcutEvent {
  std::int64_t timestamp_ms = 0;
  std::vector<std::string> keys;  // modifiers first, then one key name
  bool operator==(const InteractionShortcutEvent&) const = default;
};

struct InteractionEventDTO {
  std::variant<InteractionCursorEvent, InteractionClickEvent, InteractionShortcutEvent> event;

  std::int64_t timestamp_ms() const;

  // Reads one line's object by its "kind"; unknown members are ignored.
  static core::json::Result<InteractionEventDTO> from_json(const core::json::Json& value, std::string_view path);
  // The members of its kind in their fixed order; absent options are left out.
  core::json::Json to_json() const;
  bool operator==(const InteractionEventDTO&) const = default;
};

// y measured from the top of the capture area.
double top_down_y(double y, const std::optional<InteractionCoordinateSpace>& space);

}  // namespace velmora::native::recording
