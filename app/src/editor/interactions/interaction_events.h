#pragma once
// The pointer, click and shortcut events that a recording left in its
// `interaction-events.jsonl`, as the editor reads them: strictly, one bad line
// makes the whole file unusable, except an unterminated last line (a recorder
// stopped mid-write), which is ignored.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "editor/commands/editor_errors.h"

namespace velmora::editor::interactions {

inline constexpr std::uint64_t kEventFileLimitBytes = 33'554'432;
inline constexpr std::size_t kLineLimitBytes = 2'048;
inline constexpr std::size_t kEventLimit = 400'000;
// Events may run a little past the recorded duration: the recorder stamps its
// last samples while the capture is stopping.
inline constexpr std::uint64_t kTimeSlackMs = 1'500;

enum class InteractionMouseButton { left, right, other };

struct CursorEvent {
  std::uint64_t timestamp_ms = 0;
  double x = 0;
  double y = 0;
  bool capture_top_left = false;  // coordinateSpace "captureTopLeft"
  bool rendered_in_source = false;  // cursorRendering "source"
  bool operator==(const CursorEvent&) const = default;
};

struct ClickEvent {
  std::uint64_t timestamp_ms = 0;
  double x = 0;
  double y = 0;
  InteractionMouseButton button = InteractionMouseButton::left;
  bool capture_top_left = false;
  bool operator==(const ClickEvent&) const = default;
};

struct ShortcutEvent {
  std::uint64_t timestamp_ms = 0;
  std::vector<std::string> keys;
  bool operator==(const ShortcutEvent&) const = default;
};

using VideoInteractionEvent = std::variant<CursorEvent, ClickEvent, ShortcutEvent>;

enum class InteractionEventError { missing, invalid, input_output };

// "Interaction event data is unavailable." for a missing file, "Interaction
// event data is invalid or could not be read." otherwise.
commands::CommandError map_interaction_event_error(InteractionEventError error);

bool is_navigation_or_function(std::string_view key);
// The key list of a recorded shortcut: modifiers, then one key.
bool shortcut_keys_are_valid(const std::vector<std::string>& keys);

namespace blocking {

// The events of `file`, which must be `session_folder`/interaction-events.jsonl
// and a regular file (not a link). Cursor and click positions come back with
// their origin at the top left: events recorded without a coordinate space
// used a bottom-left origin and are flipped.
std::expected<std::vector<VideoInteractionEvent>, InteractionEventError> load_interaction_events(
    const std::filesystem::path& file, const std::filesystem::path& session_folder, std::uint64_t recorded_duration_ms);

}  // namespace blocking

// The command's answer: one object per event, members in a fixed order.
core::json::Json to_json(const std::vector<VideoInteractionEvent>& events);

}  // namespace velmora::editor::interactions
