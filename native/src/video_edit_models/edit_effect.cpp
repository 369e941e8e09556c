/*
 * Converts the effect records to and from JSON and picks the record type by the object's kind.
 * VideoEditEffectDTO::from_json reads the kind, then hands the same object to the matching
 * record's reader, which reads the shared members through read_common and then its own. Writing
 * runs the other way: the wrapper visits its payload, and the record writes itself with
 * put_common. The first member that fails ends the read and its error is returned. Value ranges
 * and the order of start and end are not checked at this stage.
 */
#include "video_edit_models/edit_effect.h"

#include "core/try.h"
#include "video_edit_models/record_json.h"

namespace velmora::native::video_edit_models {

using core::json::Fields;
using core::json::Json;
using core::json::Result;

namespace {

// Fills the four shared members of r in place, so a caller must pass a failure on and drop the
// half-filled record. The kind in the JSON replaces the record's default but is not compared with
// the type R; the match comes from the switch in VideoEditEffectDTO::from_json.
template <class R>
Result<void> read_common(const Fields& f, R& r) {
  r.kind = VELMORA_TRY(required_enum<VideoEditEffectKind>(f, "kind"));
  r.id = VELMORA_TRY(f.required<std::string>("id"));
  r.start_ms = VELMORA_TRY(f.required<std::int64_t>("startMs"));
  r.end_ms = VELMORA_TRY(f.required<std::int64_t>("endMs"));
  return {};
}

// The member names must stay equal to those in read_common, or a written effect could no longer be
// read back.
template <class R>
void put_common(Json& j, const R& r) {
  put(j, "kind", r.kind);
  put(j, "id", r.id);
  put(j, "startMs", r.start_ms);
  put(j, "endMs", r.end_ms);
}

}  // namespace

// followCursor is read ahead of the shared members, so when both it and the kind are bad, the
// error is about followCursor. The center is required even when the zoom follows the cursor.
Result<ZoomVideoEffectDTO> ZoomVideoEffectDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  ZoomVideoEffectDTO z;
  z.follow_cursor = VELMORA_TRY(f.optional<bool>("followCursor"));
  VELMORA_TRY_VOID(read_common(f, z));
  z.center = VELMORA_TRY(f.required<NormalizedVideoPointDTO>("center"));
  z.scale = VELMORA_TRY(f.required<double>("scale"));
  return z;
}

// Keeps the order of from_json, with followCursor ahead of the shared members.
Json ZoomVideoEffectDTO::to_json() const {
  Json j = Json::object();
  put(j, "followCursor", follow_cursor);
  put_common(j, *this);
  put(j, "center", center);
  put(j, "scale", scale);
  return j;
}

// Strength and color are required whatever the mode is; only tracking may be absent.
Result<RedactionVideoEffectDTO> RedactionVideoEffectDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  RedactionVideoEffectDTO r;
  VELMORA_TRY_VOID(read_common(f, r));
  r.mode = VELMORA_TRY(required_enum<VideoRedactionMode>(f, "mode"));
  r.rect = VELMORA_TRY(f.required<NormalizedVideoRectDTO>("rect"));
  r.strength = VELMORA_TRY(f.required<double>("strength"));
  r.color = VELMORA_TRY(f.required<std::string>("color"));
  r.tracking = VELMORA_TRY(f.optional<std::string>("tracking"));
  return r;
}

Json RedactionVideoEffectDTO::to_json() const {
  Json j = Json::object();
  put_common(j, *this);
  put(j, "mode", mode);
  put(j, "rect", rect);
  put(j, "strength", strength);
  put(j, "color", color);
  put(j, "tracking", tracking);
  return j;
}

// visible and anchor stay without a value when absent, so a reader of the record can tell a
// missing visible from an explicit false.
Result<TextVideoEffectDTO> TextVideoEffectDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  TextVideoEffectDTO t;
  VELMORA_TRY_VOID(read_common(f, t));
  t.rect = VELMORA_TRY(f.required<NormalizedVideoRectDTO>("rect"));
  t.text = VELMORA_TRY(f.required<std::string>("text"));
  t.color = VELMORA_TRY(f.required<std::string>("color"));
  t.background_color = VELMORA_TRY(f.required<std::string>("backgroundColor"));
  t.font_scale = VELMORA_TRY(f.required<double>("fontScale"));
  t.visible = VELMORA_TRY(f.optional<bool>("visible"));
  t.anchor = VELMORA_TRY(optional_enum<VideoLayerAnchorDTO>(f, "anchor"));
  return t;
}

Json TextVideoEffectDTO::to_json() const {
  Json j = Json::object();
  put_common(j, *this);
  put(j, "rect", rect);
  put(j, "text", text);
  put(j, "color", color);
  put(j, "backgroundColor", background_color);
  put(j, "fontScale", font_scale);
  put(j, "visible", visible);
  put(j, "anchor", anchor);
  return j;
}

// The points "start" and "end" sit in the same flat object as the times "startMs" and "endMs", so
// the names must not be mixed up.
Result<ArrowVideoEffectDTO> ArrowVideoEffectDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  ArrowVideoEffectDTO a;
  VELMORA_TRY_VOID(read_common(f, a));
  a.start = VELMORA_TRY(f.required<NormalizedVideoPointDTO>("start"));
  a.end = VELMORA_TRY(f.required<NormalizedVideoPointDTO>("end"));
  a.color = VELMORA_TRY(f.required<std::string>("color"));
  a.stroke_width = VELMORA_TRY(f.required<double>("strokeWidth"));
  return a;
}

Json ArrowVideoEffectDTO::to_json() const {
  Json j = Json::object();
  put_common(j, *this);
  put(j, "start", start);
  put(j, "end", end);
  put(j, "color", color);
  put(j, "strokeWidth", stroke_width);
  return j;
}

// Serves two kinds with the same members. read_common stores the kind it finds, and that stored
// value is all that tells an ellipse from a rectangle afterwards.
Result<ShapeVideoEffectDTO> ShapeVideoEffectDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  ShapeVideoEffectDTO s;
  VELMORA_TRY_VOID(read_common(f, s));
  s.rect = VELMORA_TRY(f.required<NormalizedVideoRectDTO>("rect"));
  s.color = VELMORA_TRY(f.required<std::string>("color"));
  s.fill_color = VELMORA_TRY(f.required<std::string>("fillColor"));
  s.stroke_width = VELMORA_TRY(f.required<double>("strokeWidth"));
  return s;
}

// Needs no branch on the shape, as put_common writes the stored kind: an ellipse read in goes out
// as an ellipse.
Json ShapeVideoEffectDTO::to_json() const {
  Json j = Json::object();
  put_common(j, *this);
  put(j, "rect", rect);
  put(j, "color", color);
  put(j, "fillColor", fill_color);
  put(j, "strokeWidth", stroke_width);
  return j;
}

Result<HighlightVideoEffectDTO> HighlightVideoEffectDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  HighlightVideoEffectDTO h;
  VELMORA_TRY_VOID(read_common(f, h));
  h.rect = VELMORA_TRY(f.required<NormalizedVideoRectDTO>("rect"));
  h.color = VELMORA_TRY(f.required<std::string>("color"));
  h.opacity = VELMORA_TRY(f.required<double>("opacity"));
  return h;
}

Json HighlightVideoEffectDTO::to_json() const {
  Json j = Json::object();
  put_common(j, *this);
  put(j, "rect", rect);
  put(j, "color", color);
  put(j, "opacity", opacity);
  return j;
}

// The value is read as a 64-bit integer, unlike the double members of the other overlays.
Result<NumberVideoEffectDTO> NumberVideoEffectDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  NumberVideoEffectDTO n;
  VELMORA_TRY_VOID(read_common(f, n));
  n.center = VELMORA_TRY(f.required<NormalizedVideoPointDTO>("center"));
  n.value = VELMORA_TRY(f.required<std::int64_t>("value"));
  n.color = VELMORA_TRY(f.required<std::string>("color"));
  return n;
}

Json NumberVideoEffectDTO::to_json() const {
  Json j = Json::object();
  put_common(j, *this);
  put(j, "center", center);
  put(j, "value", value);
  put(j, "color", color);
  return j;
}

// sourceTimeMs is separate from the shared startMs and endMs: it names the frame to hold, while
// those two bound the effect itself.
Result<FreezeVideoEffectDTO> FreezeVideoEffectDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  FreezeVideoEffectDTO z;
  VELMORA_TRY_VOID(read_common(f, z));
  z.source_time_ms = VELMORA_TRY(f.required<std::int64_t>("sourceTimeMs"));
  return z;
}

Json FreezeVideoEffectDTO::to_json() const {
  Json j = Json::object();
  put_common(j, *this);
  put(j, "sourceTimeMs", source_time_ms);
  return j;
}

// No member falls back to its default. With clickVisible false, for instance, clickStyle and
// clickColor must still be present, and the style must be a known one.
Result<InteractionVideoEffectDTO> InteractionVideoEffectDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  InteractionVideoEffectDTO i;
  VELMORA_TRY_VOID(read_common(f, i));
  i.source_path = VELMORA_TRY(f.required<std::string>("sourcePath"));
  i.visible = VELMORA_TRY(f.required<bool>("visible"));
  i.cursor_visible = VELMORA_TRY(f.required<bool>("cursorVisible"));
  i.cursor_size = VELMORA_TRY(f.required<double>("cursorSize"));
  i.cursor_color = VELMORA_TRY(f.required<std::string>("cursorColor"));
  i.cursor_shadow = VELMORA_TRY(f.required<bool>("cursorShadow"));
  i.click_visible = VELMORA_TRY(f.required<bool>("clickVisible"));
  i.click_style = VELMORA_TRY(required_enum<InteractionClickStyleDTO>(f, "clickStyle"));
  i.click_color = VELMORA_TRY(f.required<std::string>("clickColor"));
  i.dwell_visible = VELMORA_TRY(f.required<bool>("dwellVisible"));
  i.dwell_style = VELMORA_TRY(required_enum<InteractionDwellStyleDTO>(f, "dwellStyle"));
  i.dwell_threshold_ms = VELMORA_TRY(f.required<std::int64_t>("dwellThresholdMs"));
  i.shortcut_visible = VELMORA_TRY(f.required<bool>("shortcutVisible"));
  i.shortcut_style = VELMORA_TRY(required_enum<InteractionShortcutStyleDTO>(f, "shortcutStyle"));
  return i;
}

// Settings of hidden parts are written too, because from_json requires them and turning a part off
// must not lose its style.
Json InteractionVideoEffectDTO::to_json() const {
  Json j = Json::object();
  put_common(j, *this);
  put(j, "sourcePath", source_path);
  put(j, "visible", visible);
  put(j, "cursorVisible", cursor_visible);
  put(j, "cursorSize", cursor_size);
  put(j, "cursorColor", cursor_color);
  put(j, "cursorShadow", cursor_shadow);
  put(j, "clickVisible", click_visible);
  put(j, "clickStyle", click_style);
  put(j, "clickColor", click_color);
  put(j, "dwellVisible", dwell_visible);
  put(j, "dwellStyle", dwell_style);
  put(j, "dwellThresholdMs", dwell_threshold_ms);
  put(j, "shortcutVisible", shortcut_visible);
  put(j, "shortcutStyle", shortcut_style);
  return j;
}

namespace {

// Joins the differing result types of the record readers into one. A failure from P is returned
// unchanged; a success is moved into the wrapper, whose constructor copies the kind out of the
// record.
template <class P>
Result<VideoEditEffectDTO> read_payload(const Json& value, std::string_view path) {
  P payload = VELMORA_TRY(P::from_json(value, path));
  return VideoEditEffectDTO(std::move(payload));
}

}  // namespace

// Reads the kind here only to choose the record; the record's reader reads it again from the same
// value. A new kind needs a case here, and a new record type also needs a place in Payload.
Result<VideoEditEffectDTO> VideoEditEffectDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  const VideoEditEffectKind kind = VELMORA_TRY(required_enum<VideoEditEffectKind>(f, "kind"));
  switch (kind) {
    case VideoEditEffectKind::zoom: return read_payload<ZoomVideoEffectDTO>(value, path);
    case VideoEditEffectKind::redaction: return read_payload<RedactionVideoEffectDTO>(value, path);
    case VideoEditEffectKind::text: return read_payload<TextVideoEffectDTO>(value, path);
    case VideoEditEffectKind::arrow: return read_payload<ArrowVideoEffectDTO>(value, path);
    // Both kinds share one record, so the case label itself is not passed on; the record recovers
    // it from the JSON.
    case VideoEditEffectKind::rectangle:
    case VideoEditEffectKind::ellipse: return read_payload<ShapeVideoEffectDTO>(value, path);
    case VideoEditEffectKind::highlight: return read_payload<HighlightVideoEffectDTO>(value, path);
    case VideoEditEffectKind::number: return read_payload<NumberVideoEffectDTO>(value, path);
    case VideoEditEffectKind::freeze: return read_payload<FreezeVideoEffectDTO>(value, path);
    case VideoEditEffectKind::interaction: return read_payload<InteractionVideoEffectDTO>(value, path);
  }
  // Reached only when the kind matches no case above. The switch has no default, which lets a
  // compiler warn about an enumerator left out, and the error points at the kind member.
  return core::json::fail(core::json::JsonErrorCode::invalid_value, f.member_path("kind"));
}

// The generic lambda is compiled for each alternative, so a record without to_json would not
// build.
Json VideoEditEffectDTO::to_json() const {
  return std::visit([](const auto& p) { return p.to_json(); }, payload_);
}

// The lambda's return type is spelled out because a deduced one would drop the reference and copy
// the string, leaving this function returning a reference to a temporary.
const std::string& VideoEditEffectDTO::id() const {
  return std::visit([](const auto& p) -> const std::string& { return p.id; }, payload_);
}

// Works without a shared base class: each record only has to name its member start_ms. The value
// is returned by copy, so deduction is enough here.
std::int64_t VideoEditEffectDTO::start_ms() const {
  return std::visit([](const auto& p) { return p.start_ms; }, payload_);
}

std::int64_t VideoEditEffectDTO::end_ms() const {
  return std::visit([](const auto& p) { return p.end_ms; }, payload_);
}

}  // namespace velmora::native::video_edit_models
