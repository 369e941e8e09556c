/*
 * Converts recorded cursor, click and shortcut events between JSON and a variant. The "kind" word
 * selects the alternative in from_json(), and to_json() writes the same member names and words
 * back, so the two must change together. Optional members stay absent in both directions.
 * top_down_y() gives consumers one vertical direction whether or not an event names its coordinate
 * space.
 */
#include "recording/interaction_event.h"

#include "core/try.h"

namespace velmora::native::recording {
namespace {

using core::json::Fields;
using core::json::Json;
using core::json::JsonErrorCode;
using core::json::Result;

Result<std::optional<InteractionCoordinateSpace>> read_space(const Fields& f) {
  const auto word = VELMORA_TRY(f.optional<std::string>("coordinateSpace"));
  if (!word) return std::optional<InteractionCoordinateSpace>{};
  if (*word == "captureTopLeft") return std::optional{InteractionCoordinateSpace::captureTopLeft};
  // An unknown word is an error, not an absent space, because top_down_y() would otherwise flip y
  // without notice.
  return std::unexpected(core::json::JsonError{JsonErrorCode::invalid_value, f.member_path("coordinateSpace")});
}

Result<std::optional<InteractionCursorRendering>> read_rendering(const Fields& f) {
  const auto word = VELMORA_TRY(f.optional<std::string>("cursorRendering"));
  if (!word) return std::optional<InteractionCursorRendering>{};
  if (*word == "source") return std::optional{InteractionCursorRendering::source};
  return std::unexpected(core::json::JsonError{JsonErrorCode::invalid_value, f.member_path("cursorRendering")});
}

// Unlike the coordinate space and the cursor rendering, the button has no absent state: a click
// without one is rejected.
Result<InteractionMouseButton> read_button(const Fields& f) {
  const auto word = VELMORA_TRY(f.required<std::string>("button"));
  if (word == "left") return InteractionMouseButton::left;
  if (word == "right") return InteractionMouseButton::right;
  if (word == "other") return InteractionMouseButton::other;
  return std::unexpected(core::json::JsonError{JsonErrorCode::invalid_value, f.member_path("button")});
}

}  // namespace

std::int64_t InteractionEventDTO::timestamp_ms() const {
  // Every alternative needs a timestamp_ms member; a new event type without one does not compile.
  return std::visit([](const auto& e) { return e.timestamp_ms; }, event);
}

Result<InteractionEventDTO> InteractionEventDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  const auto kind = VELMORA_TRY(f.required<std::string>("kind"));
  // Each branch fills a local event and returns it only after its last read, so a caller never
  // gets a half-filled one.
  if (kind == "cursor") {
    InteractionCursorEvent e;
    e.timestamp_ms = VELMORA_TRY(f.required<std::int64_t>("timestampMs"));
    e.x = VELMORA_TRY(f.required<double>("x"));
    e.y = VELMORA_TRY(f.required<double>("y"));
    e.coordinate_space = VELMORA_TRY(read_space(f));
    e.cursor_rendering = VELMORA_TRY(read_rendering(f));
    return InteractionEventDTO{e};
  }
  if (kind == "click") {
    InteractionClickEvent e;
    e.timestamp_ms = VELMORA_TRY(f.required<std::int64_t>("timestampMs"));
    e.x = VELMORA_TRY(f.required<double>("x"));
    e.y = VELMORA_TRY(f.required<double>("y"));
    e.button = VELMORA_TRY(read_button(f));
    e.coordinate_space = VELMORA_TRY(read_space(f));
    return InteractionEventDTO{e};
  }
  if (kind == "shortcut") {
    InteractionShortcutEvent e;
    e.timestamp_ms = VELMORA_TRY(f.required<std::int64_t>("timestampMs"));
    e.keys = VELMORA_TRY(f.required<std::vector<std::string>>("keys"));
    return InteractionEventDTO{e};
  }
  // An unknown kind is reported as an invalid value at its own path, not skipped.
  return std::unexpected(core::json::JsonError{JsonErrorCode::invalid_value, f.member_path("kind")});
}

Json InteractionEventDTO::to_json() const {
  // Indexed by the numeric value of the button, so the order must follow the enumerators;
  // reordering them would write wrong words without a compile error.
  static constexpr const char* kButtons[] = {"left", "right", "other"};
  Json out = Json::object();
  if (const auto* e = std::get_if<InteractionCursorEvent>(&event)) {
    out["kind"] = "cursor";
    out["timestampMs"] = e->timestamp_ms;
    out["x"] = e->x;
    out["y"] = e->y;
    // Only presence is tested, since the reader accepts a single word here. A second coordinate
    // space would need its own word in both places.
    if (e->coordinate_space) out["coordinateSpace"] = "captureTopLeft";
    if (e->cursor_rendering) out["cursorRendering"] = "source";
  } else if (const auto* c = std::get_if<InteractionClickEvent>(&event)) {
    out["kind"] = "click";
    out["timestampMs"] = c->timestamp_ms;
    out["x"] = c->x;
    out["y"] = c->y;
    out["button"] = kButtons[static_cast<int>(c->button)];
    if (c->coordinate_space) out["coordinateSpace"] = "captureTopLeft";
  } else {
    // std::get throws if the variant holds anything else, so a further event type needs its own
    // branch above.
    const auto& s = std::get<InteractionShortcutEvent>(event);
    out["kind"] = "shortcut";
    out["timestampMs"] = s.timestamp_ms;
    out["keys"] = s.keys;
  }
  return out;
}

double top_down_y(double y, const std::optional<InteractionCoordinateSpace>& space) {
  // An empty space never equals captureTopLeft, so such events are taken as measured from the
  // bottom: y = 0.25 becomes 0.75, while with captureTopLeft it stays 0.25.
  return space == InteractionCoordinateSpace::captureTopLeft ? y : 1 - y;
}

}  // namespace velmora::native::recording
