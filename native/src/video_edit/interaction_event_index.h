#pragma once
// A time index over a recording's interaction events (already on the output
// timeline), built once per export and read by every frame without locks:
// what pointer, click and shortcut are visible at an instant, and whether the
// pointer rests. The events are read from interaction-events.jsonl
// (recording::blocking::load_interaction_events) and moved onto the output
// timeline by map_to_output before the index is built.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recording/interaction_event.h"

namespace velmora::native::video_edit {

struct InteractionPoint {
  double x = 0;  // fractions of the captured frame, origin top-left
  double y = 0;
  bool operator==(const InteractionPoint&) const = default;
};

struct InteractionCursorSample {
  std::int64_t timestamp_ms = 0;
  InteractionPoint point;
  std::optional<recording::InteractionCursorRendering> rendering;
  bool operator==(const InteractionCursorSample&) const = default;
};

struct InteractionClickSample {
  std::int64_t timestamp_ms = 0;
  InteractionPoint point;
  recording::InteractionMouseButton button = recording::InteractionMouseButton::left;
  bool operator==(const InteractionClickSample&) const = default;
};

struct InteractionShortcutSample {
  std::int64_t timestamp_ms = 0;
  std::vector<std::string> keys;
  bool operator==(const InteractionShortcutSample&) const = default;
};

// What shows at one instant. The samples point into the index.
struct InteractionOverlayState {
  const InteractionCursorSample* cursor = nullptr;
  const InteractionClickSample* click = nullptr;
  bool dwelling = false;
  const InteractionShortcutSample* shortcut = nullptr;
};

class InteractionEventIndex {
 public:
  // How long after its event each mark still shows.
  static constexpr std::int64_t kCursorShownMs = 750;
  static constexpr std::int64_t kClickShownMs = 649;
  static constexpr std::int64_t kShortcutShownMs = 1499;
  // A pointer within this distance (frame fractions) of its latest position
  // counts as resting.
  static constexpr double kDwellDistance = 0.006;

  InteractionEventIndex() = default;
  // Times must not decrease within each kind, as the re-timing delivers them.
  explicit InteractionEventIndex(std::span<const recording::InteractionEventDTO> events);

  InteractionOverlayState state(std::int64_t t, std::int64_t dwell_threshold_ms) const;

  const std::vector<InteractionCursorSample>& cursors() const { return cursors_; }
  const std::vector<InteractionClickSample>& clicks() const { return clicks_; }
  const std::vector<InteractionShortcutSample>& shortcuts() const { return shortcuts_; }

 private:
  std::vector<InteractionCursorSample> cursors_;
  std::vector<InteractionClickSample> clicks_;
  std::vector<InteractionShortcutSample> shortcuts_;
  std::vector<std::int64_t> cursor_times_;
  std::vector<std::int64_t> click_times_;
  std::vector<std::int64_t> shortcut_times_;
};

}  // namespace velmora::native::video_edit
