// The one writer of the project form. Text goes straight into a string: keys
// are fixed ASCII, so only values need the exact writer's escaping.

#include <charconv>
#include <cmath>

#include "core/json.h"
#include "editor/types/project.h"

namespace velmora::editor::types {

namespace {

// Turns a VideoEditProject into JSON text in one pass, with no JSON tree built in between.
// write_project makes one Writer and passes it by reference to a function per record, and each
// appends its members in a fixed order to the shared string. The Writer also holds the comma state
// and two failure flags. A string that cannot be written does not stop the pass: it sets a flag,
// and write_project looks at the flags once the last brace is out. The record functions write only
// a value, so the key or the array comma must already be there.
class Writer {
 public:
  std::string out;
  // Once set, neither flag is cleared, so one bad value anywhere in the project fails the whole
  // write.
  bool bad_path = false;
  bool bad_text = false;

  void open() {
    out += '{';
    first_ = true;
  }
  void close() {
    out += '}';
    first_ = false;
  }
  // The name is not escaped, so it must hold no quote, backslash or control character. Exactly one
  // value has to follow before the next key.
  void key(std::string_view name) {
    if (!first_) out += ',';
    first_ = false;
    out += '"';
    out += name;
    out += "\":";
  }

  void u64(std::string_view name, std::uint64_t v) {
    key(name);
    core::json::append_number(out, v);
  }
  void f64(std::string_view name, double v) {
    key(name);
    number(v);
  }
  void boolean(std::string_view name, bool v) {
    key(name);
    out += v ? "true" : "false";
  }
  void text(std::string_view name, std::string_view v) {
    key(name);
    if (!core::json::append_string(out, v)) bad_text = true;
  }
  void path(std::string_view name, const FilePath& p) {
    key(name);
    // Paths have a flag of their own because write_project answers them with a different message
    // than other text.
    if (!core::json::append_string(out, p.value.native())) bad_path = true;
  }
  template <class E, std::size_t N>
  void word(std::string_view name, E value, const Words<E, N>& words) {
    key(name);
    out += '"';
    // The word is put between quotes without escaping, so the word tables must hold only text that
    // JSON takes as it is.
    out += core::json::word_of(value, words);
    out += '"';
  }

  // Shortest round-trip form, a whole value keeping ".0"; not finite as null.
  void number(double d) {
    // JSON has no form for NaN or infinity. The null does not come back as a number: read_f64
    // refuses it.
    if (!std::isfinite(d)) {
      out += "null";
      return;
    }
    // The longest shortest-form double takes 24 characters, as in -2.2250738585072014e-308, so 32
    // bytes cannot run out and r.ec is not checked.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view digits(buf, static_cast<std::size_t>(r.ptr - buf));
    out += digits;
    // 2 comes out of to_chars as "2" and becomes "2.0", while 0.25 stays as it is. 100000 comes
    // out as "1e+05"; the search for "e" keeps it from turning into "1e+05.0", which is not JSON.
    if (digits.find_first_of(".e") == std::string_view::npos) out += ".0";
  }

  // Nested records and arrays: the member's key, then the writer's own output.
  template <class F>
  void nested(std::string_view name, F&& write_value) {
    // write_value must append exactly one value, since the key is already out.
    key(name);
    write_value();
    first_ = false;
  }
  template <class T, class F>
  void array(std::string_view name, const std::vector<T>& items, F&& write_item) {
    key(name);
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Commas between elements go by index, because the objects inside change first_ through open
      // and close. An empty list gives "[]".
      if (i > 0) out += ',';
      write_item(items[i]);
    }
    out += ']';
    first_ = false;
  }

 private:
  // True while the open object has no member yet. One flag serves every depth: an object nested in
  // another is itself a member there, so on the way out the answer is always false. In
  // {"rect":{"x":0.0},"shape":...} the inner open sets it true, "x" and the close set it false,
  // and "shape" gets its comma.
  bool first_ = true;
};

void rect(Writer& w, const NormalizedRect& r) {
  w.open();
  w.f64("x", r.x);
  w.f64("y", r.y);
  w.f64("width", r.width);
  w.f64("height", r.height);
  w.close();
}

void point(Writer& w, const NormalizedPoint& p) {
  w.open();
  w.f64("x", p.x);
  w.f64("y", p.y);
  w.close();
}

void layer(Writer& w, const VideoCameraLayer& l) {
  w.open();
  w.boolean("visible", l.visible);
  w.nested("rect", [&] { rect(w, l.rect); });
  w.word("shape", l.shape, kCameraShapeWords);
  // The test is for presence, not for the value: a mirrored that holds false is still written, and
  // only an absent one leaves its key out.
  if (l.mirrored) w.boolean("mirrored", *l.mirrored);
  if (l.border_visible) w.boolean("borderVisible", *l.border_visible);
  // A list that is present but empty is written as "[]", which keeps it distinct from an absent
  // one.
  if (l.recorded_positions) {
    w.array("recordedPositions", *l.recorded_positions, [&](const VideoCameraPosition& p) {
      w.open();
      w.u64("sourceTimeMs", p.source_time_ms);
      w.nested("rect", [&] { rect(w, p.rect); });
      w.close();
    });
  }
  w.close();
}

void source(Writer& w, const VideoEditSource& s) {
  w.open();
  w.text("sessionId", s.session_id);
  w.path("path", s.path);
  w.u64("durationMs", s.duration_ms);
  w.u64("widthPixels", s.width_pixels);
  w.u64("heightPixels", s.height_pixels);
  w.array("audioTracks", s.audio_tracks, [&](const VideoAudioTrack& t) {
    w.open();
    w.u64("sourceTrackIndex", t.source_track_index);
    w.word("role", t.role, kAudioRoleWords);
    w.close();
  });
  w.word("codec", s.codec, kCodecWords);
  if (s.camera) {
    w.nested("camera", [&] {
      w.open();
      w.path("path", s.camera->path);
      w.u64("durationMs", s.camera->duration_ms);
      w.u64("widthPixels", s.camera->width_pixels);
      w.u64("heightPixels", s.camera->height_pixels);
      w.close();
    });
  }
  w.close();
}

void clip(Writer& w, const VideoEditClip& c) {
  w.open();
  w.text("id", c.id);
  w.u64("sourceStartMs", c.source_start_ms);
  w.u64("sourceEndMs", c.source_end_ms);
  w.f64("rate", c.rate);
  w.f64("volume", c.volume);
  // The elements are bare words without keys, so word(), which starts with a key, does not fit. No
  // object is opened in between, so the comma flag set by key still holds afterwards.
  w.key("mutedRoles");
  w.out += '[';
  for (std::size_t i = 0; i < c.muted_roles.size(); ++i) {
    if (i > 0) w.out += ',';
    w.out += '"';
    w.out += core::json::word_of(c.muted_roles[i], kAudioRoleWords);
    w.out += '"';
  }
  w.out += ']';
  w.close();
}

// Every effect carries these three members. It opens no object, so it has to run inside one that
// is already open.
void common(Writer& w, std::string_view id, std::uint64_t start, std::uint64_t end) {
  w.text("id", id);
  w.u64("startMs", start);
  w.u64("endMs", end);
}

// Visitor with one overload for each effect payload. It adds members to the object that effect()
// has opened and leaves the closing to it.
struct EffectWriter {
  Writer& w;

  void operator()(const VideoEditEffect::Zoom& e) const {
    // Stands ahead of the shared members, whereas the optional members of Text come last. Moving
    // it would change the text written for the same project.
    if (e.follow_cursor) w.boolean("followCursor", *e.follow_cursor);
    common(w, e.id, e.start_ms, e.end_ms);
    w.nested("center", [&] { point(w, e.center); });
    w.f64("scale", e.scale);
  }
  void operator()(const VideoEditEffect::Redaction& e) const {
    common(w, e.id, e.start_ms, e.end_ms);
    w.word("mode", e.mode, kRedactionModeWords);
    w.nested("rect", [&] { rect(w, e.rect); });
    w.f64("strength", e.strength);
    w.text("color", e.color);
    w.key("tracking");
    // The result is a complete JSON value and is appended without further escaping. If there is
    // none, the member becomes null and no failure flag is set.
    auto tracking = core::json::write(e.tracking);
    if (tracking) w.out += *tracking;
    else w.out += "null";
  }
  void operator()(const VideoEditEffect::Text& e) const {
    common(w, e.id, e.start_ms, e.end_ms);
    w.nested("rect", [&] { rect(w, e.rect); });
    w.text("text", e.text);
    w.text("color", e.color);
    w.text("backgroundColor", e.background_color);
    w.f64("fontScale", e.font_scale);
    if (e.visible) w.boolean("visible", *e.visible);
    if (e.anchor) w.word("anchor", *e.anchor, kLayerAnchorWords);
  }
  void operator()(const VideoEditEffect::Arrow& e) const {
    common(w, e.id, e.start_ms, e.end_ms);
    w.nested("start", [&] { point(w, e.start); });
    w.nested("end", [&] { point(w, e.end); });
    w.text("color", e.color);
    w.f64("strokeWidth", e.stroke_width);
  }
  // Rectangle and Ellipse are separate types with the same member names, so one template writes
  // both.
  template <class Shape>
  void shape(const Shape& e) const {
    common(w, e.id, e.start_ms, e.end_ms);
    w.nested("rect", [&] { rect(w, e.rect); });
    w.text("color", e.color);
    w.text("fillColor", e.fill_color);
    w.f64("strokeWidth", e.stroke_width);
  }
  void operator()(const VideoEditEffect::Rectangle& e) const { shape(e); }
  void operator()(const VideoEditEffect::Ellipse& e) const { shape(e); }
  void operator()(const VideoEditEffect::Highlight& e) const {
    common(w, e.id, e.start_ms, e.end_ms);
    w.nested("rect", [&] { rect(w, e.rect); });
    w.text("color", e.color);
    w.f64("opacity", e.opacity);
  }
  void operator()(const VideoEditEffect::Number& e) const {
    common(w, e.id, e.start_ms, e.end_ms);
    w.nested("center", [&] { point(w, e.center); });
    w.u64("value", e.value);
    w.text("color", e.color);
  }
  void operator()(const VideoEditEffect::Freeze& e) const {
    common(w, e.id, e.start_ms, e.end_ms);
    w.u64("sourceTimeMs", e.source_time_ms);
  }
  void operator()(const VideoEditEffect::Interaction& e) const {
    common(w, e.id, e.start_ms, e.end_ms);
    w.path("sourcePath", e.source_path);
    w.boolean("visible", e.visible);
    w.boolean("cursorVisible", e.cursor_visible);
    w.f64("cursorSize", e.cursor_size);
    w.text("cursorColor", e.cursor_color);
    w.boolean("cursorShadow", e.cursor_shadow);
    w.boolean("clickVisible", e.click_visible);
    w.word("clickStyle", e.click_style, kClickStyleWords);
    w.text("clickColor", e.click_color);
    w.boolean("dwellVisible", e.dwell_visible);
    w.word("dwellStyle", e.dwell_style, kDwellStyleWords);
    w.u64("dwellThresholdMs", e.dwell_threshold_ms);
    w.boolean("shortcutVisible", e.shortcut_visible);
    w.word("shortcutStyle", e.shortcut_style, kShortcutStyleWords);
  }
};

void effect(Writer& w, const VideoEditEffect& e) {
  w.open();
  // Written before the payload, whose members alone would not tell a Rectangle from an Ellipse.
  w.word("kind", e.kind(), kEffectKindWords);
  std::visit(EffectWriter{w}, e.payload);
  w.close();
}

void version(Writer& w, const VideoOutputVersion& v) {
  w.open();
  if (v.caption_style) {
    w.nested("captionStyle", [&] {
      w.open();
      w.nested("rect", [&] { rect(w, v.caption_style->rect); });
      w.f64("fontScale", v.caption_style->font_scale);
      w.close();
    });
  }
  if (v.camera) w.nested("camera", [&] { layer(w, *v.camera); });
  if (v.camera_avoids_pointer) w.boolean("cameraAvoidsPointer", *v.camera_avoids_pointer);
  w.text("id", v.id);
  w.text("name", v.name);
  w.nested("canvas", [&] {
    const VideoCanvasConfig& c = v.canvas;
    w.open();
    if (c.content_frame) w.nested("contentFrame", [&] { rect(w, *c.content_frame); });
    w.word("preset", c.preset, kCanvasPresetWords);
    w.u64("widthPixels", c.width_pixels);
    w.u64("heightPixels", c.height_pixels);
    w.word("contentMode", c.content_mode, kContentModeWords);
    w.f64("manualScale", c.manual_scale);
    w.f64("offsetX", c.offset_x);
    w.f64("offsetY", c.offset_y);
    w.f64("padding", c.padding);
    w.nested("background", [&] {
      w.open();
      w.word("kind", c.background.kind, kBackgroundKindWords);
      w.text("color", c.background.color);
      w.text("secondaryColor", c.background.secondary_color);
      w.f64("angleDegrees", c.background.angle_degrees);
      w.close();
    });
    w.f64("cornerRadius", c.corner_radius);
    w.boolean("shadow", c.shadow);
    w.word("safeArea", c.safe_area, kSafeAreaWords);
    w.close();
  });
  w.word("cameraAnchor", v.camera_anchor, kLayerAnchorWords);
  w.word("shortcutAnchor", v.shortcut_anchor, kLayerAnchorWords);
  w.close();
}

}  // namespace

ReadResult<std::string> write_project(const VideoEditProject& p) {
  Writer w;
  // A starting size only: 3 clips and 2 overlays reserve 1024 + 256 * 5 = 2304 bytes, and the
  // string grows past that when needed.
  w.out.reserve(1024 + 256 * (p.clips.size() + p.overlays.size()));
  w.open();
  w.u64("schemaVersion", p.schema_version);
  w.u64("revision", p.revision);
  w.nested("source", [&] { source(w, p.source); });
  w.array("clips", p.clips, [&](const VideoEditClip& c) { clip(w, c); });
  // NormalizedCrop is a type of its own, so rect() does not accept it and the four members are
  // spelled out.
  w.nested("crop", [&] {
    w.open();
    w.f64("x", p.crop.x);
    w.f64("y", p.crop.y);
    w.f64("width", p.crop.width);
    w.f64("height", p.crop.height);
    w.close();
  });
  if (p.camera) w.nested("camera", [&] { layer(w, *p.camera); });
  w.array("overlays", p.overlays, [&](const VideoEditEffect& e) { effect(w, e); });
  // This key is written either way, with null for no cover frame, unlike the optional members
  // around it, which are left out when absent.
  w.key("coverFrameMs");
  if (p.cover_frame_ms) core::json::append_number(w.out, *p.cover_frame_ms);
  else w.out += "null";
  if (p.output_versions) w.array("outputVersions", *p.output_versions, [&](const VideoOutputVersion& v) { version(w, v); });
  if (p.active_output_id) w.text("activeOutputId", *p.active_output_id);
  if (p.narration_audio) {
    w.nested("narrationAudio", [&] {
      w.open();
      w.f64("strength", p.narration_audio->strength);
      w.close();
    });
  }
  w.close();
  // The path flag is tested first, so a project with both a bad path and bad text reports the
  // path. On either refusal the text built so far is dropped.
  if (w.bad_path) return refuse(std::string(kInvalidPathText));
  if (w.bad_text) return refuse("string contains invalid UTF-8 characters");
  // out is a member of w, not a local variable itself, so without the move the whole text would be
  // copied.
  return std::move(w.out);
}

}  // namespace velmora::editor::types
