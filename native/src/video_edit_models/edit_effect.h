/*
 * Defines the effect records and the wrapper that lets a project keep them in one list. The
 * records are plain structs with no common base; they repeat the same names for kind, id and
 * times, and the shared helpers and visitors rely on that spelling. VideoEditEffectDTO stores one
 * record in a variant beside a copy of its kind, and offers read access only, so the two cannot
 * drift apart. Callers look at kind() or as() to reach the concrete record.
 */
#pragma once
// The overlay effects of a project: one flat JSON object per effect whose "kind"
// selects the record read from the same object. Every record also keeps that
// kind itself, so the case and the record never disagree.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/json.h"
#include "video_edit_models/edit_enums.h"
#include "video_edit_models/edit_geometry.h"

namespace velmora::native::video_edit_models {

// Declares what each record needs to be a payload. The defaulted comparison covers all members,
// kind and id included, so two effects that look alike but have different ids are unequal. A
// member added to a record joins the comparison by itself, but must be added to from_json and
// to_json by hand.
#define VELMORA_EFFECT_RECORD(R)                                                                       \
  static core::json::Result<R> from_json(const core::json::Json& value, std::string_view path);        \
  core::json::Json to_json() const;                                                                    \
  bool operator==(const R&) const = default;

struct ZoomVideoEffectDTO {
  std::optional<bool> follow_cursor;  // no value: stays at `center`
  VideoEditEffectKind kind = VideoEditEffectKind::zoom;
  std::string id;
  // With start_ms 1000 and end_ms 2000 the effect covers 1000 to 1999, so another one starting at
  // 2000 does not overlap it.
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;  // exclusive, as for every effect
  NormalizedVideoPointDTO center;
  double scale = 1;
  VELMORA_EFFECT_RECORD(ZoomVideoEffectDTO)
};

struct RedactionVideoEffectDTO {
  VideoEditEffectKind kind = VideoEditEffectKind::redaction;
  std::string id;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  VideoRedactionMode mode = VideoRedactionMode::mosaic;
  NormalizedVideoRectDTO rect;
  double strength = 0;
  std::string color;
  std::optional<std::string> tracking;
  VELMORA_EFFECT_RECORD(RedactionVideoEffectDTO)
};

struct TextVideoEffectDTO {
  VideoEditEffectKind kind = VideoEditEffectKind::text;
  std::string id;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  NormalizedVideoRectDTO rect;
  std::string text;
  std::string color;
  std::string background_color;
  double font_scale = 0;
  std::optional<bool> visible;
  std::optional<VideoLayerAnchorDTO> anchor;
  VELMORA_EFFECT_RECORD(TextVideoEffectDTO)
};

// start and end are places in the picture; start_ms and end_ms are times.
struct ArrowVideoEffectDTO {
  VideoEditEffectKind kind = VideoEditEffectKind::arrow;
  std::string id;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  NormalizedVideoPointDTO start;
  NormalizedVideoPointDTO end;
  std::string color;
  double stroke_width = 0;
  VELMORA_EFFECT_RECORD(ArrowVideoEffectDTO)
};

// Rectangles and ellipses.
struct ShapeVideoEffectDTO {
  // Code that builds an ellipse must set this before wrapping the record, because the wrapper
  // copies the kind once, at construction.
  VideoEditEffectKind kind = VideoEditEffectKind::rectangle;
  std::string id;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  NormalizedVideoRectDTO rect;
  std::string color;
  std::string fill_color;
  double stroke_width = 0;
  VELMORA_EFFECT_RECORD(ShapeVideoEffectDTO)
};

struct HighlightVideoEffectDTO {
  VideoEditEffectKind kind = VideoEditEffectKind::highlight;
  std::string id;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  NormalizedVideoRectDTO rect;
  std::string color;
  double opacity = 0;
  VELMORA_EFFECT_RECORD(HighlightVideoEffectDTO)
};

struct NumberVideoEffectDTO {
  VideoEditEffectKind kind = VideoEditEffectKind::number;
  std::string id;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  NormalizedVideoPointDTO center;
  std::int64_t value = 0;
  std::string color;
  VELMORA_EFFECT_RECORD(NumberVideoEffectDTO)
};

struct FreezeVideoEffectDTO {
  VideoEditEffectKind kind = VideoEditEffectKind::freeze;
  std::string id;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::int64_t source_time_ms = 0;  // the held frame, on the source timeline
  VELMORA_EFFECT_RECORD(FreezeVideoEffectDTO)
};

// Every member is required.
struct InteractionVideoEffectDTO {
  VideoEditEffectKind kind = VideoEditEffectKind::interaction;
  std::string id;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::string source_path;
  bool visible = false;
  bool cursor_visible = false;
  // This and the other initial values matter only for records built in code, since from_json
  // requires each member.
  double cursor_size = 1;
  std::string cursor_color;
  bool cursor_shadow = false;
  bool click_visible = false;
  InteractionClickStyleDTO click_style = InteractionClickStyleDTO::ring;
  std::string click_color;
  bool dwell_visible = false;
  InteractionDwellStyleDTO dwell_style = InteractionDwellStyleDTO::halo;
  std::int64_t dwell_threshold_ms = 0;
  bool shortcut_visible = false;
  InteractionShortcutStyleDTO shortcut_style = InteractionShortcutStyleDTO::dark;
  VELMORA_EFFECT_RECORD(InteractionVideoEffectDTO)
};

#undef VELMORA_EFFECT_RECORD

// Takes any record by implicit conversion. To change an effect, copy the record out, edit it and
// wrap it again, which also refreshes the kind.
class VideoEditEffectDTO {
 public:
  using Payload = std::variant<ZoomVideoEffectDTO, RedactionVideoEffectDTO, TextVideoEffectDTO, ArrowVideoEffectDTO,
                               ShapeVideoEffectDTO, HighlightVideoEffectDTO, NumberVideoEffectDTO,
                               FreezeVideoEffectDTO, InteractionVideoEffectDTO>;

  // The case is the payload's own kind (rectangle or ellipse for a shape).
  template <class P>
  VideoEditEffectDTO(P payload) : kind_(payload.kind), payload_(std::move(payload)) {}

  VideoEditEffectKind kind() const { return kind_; }
  const Payload& payload() const { return payload_; }
  // Null when another record is held. P must be one of the Payload types or the call does not
  // compile. as<ShapeVideoEffectDTO>() succeeds for rectangles and ellipses alike, so ask kind()
  // which one it is.
  template <class P>
  const P* as() const {
    return std::get_if<P>(&payload_);
  }

  // Refers into the held record, so it is valid only while this effect lives and is not assigned
  // to.
  const std::string& id() const;
  std::int64_t start_ms() const;
  std::int64_t end_ms() const;

  static core::json::Result<VideoEditEffectDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const VideoEditEffectDTO&) const = default;

 private:
  VideoEditEffectKind kind_;
  Payload payload_;
};

}  // namespace velmora::native::video_edit_models
