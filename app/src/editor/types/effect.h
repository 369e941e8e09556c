/*
 * Holds an overlay as a variant with one plain struct per kind, so an effect carries just the
 * members its kind has. The active alternative is the kind; there is no separate tag that could
 * disagree with it. This ties the enum, the word table and the variant together: a new kind has to
 * be added to all three, and its place in the enum and the variant must match. The structs accept
 * any value, and the allowed ranges are enforced by payload_is_valid.
 */
#pragma once
// One timed overlay of a project: ten kinds, each with `id`, `startMs` and
// `endMs` on the output timeline and the members proper to its kind.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json.h"
#include "editor/types/records.h"

namespace velmora::editor::types {

// The numeric value of each entry is the index of its alternative in VideoEditEffect::Payload, so
// the order matters.
enum class VideoEditEffectKind { zoom, redaction, text, arrow, rectangle, ellipse, highlight, number, freeze, interaction };

// The words that the stored `kind` may have. The reader compares them exactly and lists them in
// this order when it reports an unknown one.
inline constexpr Words<VideoEditEffectKind, 10> kEffectKindWords{{
    {"zoom", VideoEditEffectKind::zoom},
    {"redaction", VideoEditEffectKind::redaction},
    {"text", VideoEditEffectKind::text},
    {"arrow", VideoEditEffectKind::arrow},
    {"rectangle", VideoEditEffectKind::rectangle},
    {"ellipse", VideoEditEffectKind::ellipse},
    {"highlight", VideoEditEffectKind::highlight},
    {"number", VideoEditEffectKind::number},
    {"freeze", VideoEditEffectKind::freeze},
    {"interaction", VideoEditEffectKind::interaction},
}};

// The members that the kinds share, without the need to know the kind. `id` borrows the effect's
// string, so the effect must stay alive and unchanged while this is used.
struct EffectIdentity {
  std::string_view id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
};

namespace effects {

struct Zoom {
  // Empty means that the member was not given, which compares as different from false.
  std::optional<bool> follow_cursor;
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  NormalizedPoint center;
  // Valid from 1.25 to 4, so a default-built Zoom does not pass payload_is_valid.
  double scale = 0;
  bool operator==(const Zoom&) const = default;
};
struct Redaction {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  RedactionMode mode = RedactionMode::mosaic;
  NormalizedRect rect;
  // Valid from 1 to 100.
  double strength = 0;
  std::string color;
  core::json::Json tracking;  // reserved; null in a valid effect
  bool operator==(const Redaction&) const = default;
};
struct Text {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  NormalizedRect rect;
  std::string text;
  std::string color;
  std::string background_color;
  // Valid from 0.02 to 0.2, the range that caption styles use too.
  double font_scale = 0;
  // Optional, as is the anchor: an absent value stays distinct from a given one in comparisons.
  std::optional<bool> visible;
  std::optional<VideoLayerAnchor> anchor;
  bool operator==(const Text&) const = default;
};
struct Arrow {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  // The two ends as points in the picture, each coordinate from 0 to 1; not to be confused with
  // the times above.
  NormalizedPoint start;
  NormalizedPoint end;
  std::string color;
  double stroke_width = 0;
  bool operator==(const Arrow&) const = default;
};
// Same members in the same order as Ellipse. The reader fills this struct for both kinds and then
// builds the Ellipse from it.
struct Rectangle {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  NormalizedRect rect;
  std::string color;
  std::string fill_color;
  double stroke_width = 0;
  bool operator==(const Rectangle&) const = default;
};
// Built by the reader from a positional list. Swapping two members of the same type, such as the
// two colours, would still compile and mix them up.
struct Ellipse {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  NormalizedRect rect;
  std::string color;
  std::string fill_color;
  double stroke_width = 0;
  bool operator==(const Ellipse&) const = default;
};
struct Highlight {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  NormalizedRect rect;
  std::string color;
  // Valid from 0.05 to 1, so a fully transparent highlight is refused.
  double opacity = 0;
  bool operator==(const Highlight&) const = default;
};
struct Number {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  NormalizedPoint center;
  // Valid from 1 to 999; the default 0 is not.
  std::uint16_t value = 0;
  std::string color;
  bool operator==(const Number&) const = default;
};
struct Freeze {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  // A time in the source recording, while `start_ms` and `end_ms` are on the output timeline. It
  // must lie before the source's end.
  std::uint64_t source_time_ms = 0;
  bool operator==(const Freeze&) const = default;
};
struct Interaction {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  // Must be absolute and end in the file name "interaction-events.jsonl".
  FilePath source_path;
  bool visible = false;
  bool cursor_visible = false;
  double cursor_size = 0;
  std::string cursor_color;
  bool cursor_shadow = false;
  bool click_visible = false;
  InteractionClickStyle click_style = InteractionClickStyle::ring;
  std::string click_color;
  bool dwell_visible = false;
  InteractionDwellStyle dwell_style = InteractionDwellStyle::halo;
  // Valid from 400 to 3000.
  std::uint64_t dwell_threshold_ms = 0;
  bool shortcut_visible = false;
  InteractionShortcutStyle shortcut_style = InteractionShortcutStyle::dark;
  bool operator==(const Interaction&) const = default;
};

}  // namespace effects

struct VideoEditEffect {
  using Zoom = effects::Zoom;
  using Redaction = effects::Redaction;
  using Text = effects::Text;
  using Arrow = effects::Arrow;
  using Rectangle = effects::Rectangle;
  using Ellipse = effects::Ellipse;
  using Highlight = effects::Highlight;
  using Number = effects::Number;
  using Freeze = effects::Freeze;
  using Interaction = effects::Interaction;

  // Alternatives in the order of VideoEditEffectKind.
  using Payload = std::variant<Zoom, Redaction, Text, Arrow, Rectangle, Ellipse, Highlight, Number, Freeze, Interaction>;
  // A default-built effect holds a Zoom, the first alternative, until a payload is assigned.
  Payload payload;

  // Works by position alone: index 8 is freeze in both lists. Reordering just one of them would
  // give wrong kinds without a compile error.
  VideoEditEffectKind kind() const { return static_cast<VideoEditEffectKind>(payload.index()); }
  // The id and time range of any kind; checks nothing.
  EffectIdentity identity_and_range() const;
  // The rules of the kind's own members; only "freeze" uses the source duration.
  bool payload_is_valid(std::uint64_t source_duration_ms) const;
  // A deep copy: strings, nested records and the tracking value are duplicated.
  VideoEditEffect clone() const { return *this; }

  // Effects of different kinds are unequal; within a kind every member counts, and doubles are
  // compared exactly.
  bool operator==(const VideoEditEffect&) const = default;
};

}  // namespace velmora::editor::types
