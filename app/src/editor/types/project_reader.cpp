// The record readers of the project, for borrowed and consumed values alike.

#include <array>

#include "core/try.h"
#include "editor/types/effect_reader.h"
#include "editor/types/project.h"
#include "editor/types/record_reader.h"
#include "editor/types/text_readers.h"

namespace velmora::editor::types {

namespace reading {
namespace {

constexpr Rule opt = Rule::optional;
constexpr Rule nullable = Rule::nullable;
constexpr Rule defaulted = Rule::defaulted;

// A member's place in its table is the index that reaches the callback of the matching reader, so
// the order here is tied to the switch there: "revision" stands at 1 and is stored by case 1.
// Inserting a name shifts the cases after it. The array size needs the same care: too many entries
// do not compile, but too few can compile and leave blank members at the end.
constexpr std::array<Member, 11> kProjectMembers{{{"schemaVersion"},
                                                  {"revision"},
                                                  {"source"},
                                                  {"clips"},
                                                  {"crop"},
                                                  {"camera", opt},
                                                  {"overlays"},
                                                  {"coverFrameMs", nullable},
                                                  {"outputVersions", opt},
                                                  {"activeOutputId", opt},
                                                  {"narrationAudio", opt}}};
// The "camera" here is a recorded file and goes to read_camera_source. The "camera" of the project
// and of an output version is a layer and goes to read_layer, so the shared key does not mean a
// shared form.
constexpr std::array<Member, 8> kSourceMembers{{{"sessionId"},
                                                {"path"},
                                                {"durationMs"},
                                                {"widthPixels"},
                                                {"heightPixels"},
                                                {"audioTracks"},
                                                {"codec", defaulted},
                                                {"camera", opt}}};
constexpr std::array<Member, 2> kTrackMembers{{{"sourceTrackIndex"}, {"role"}}};
constexpr std::array<Member, 4> kCameraSourceMembers{{{"path"}, {"durationMs"}, {"widthPixels"}, {"heightPixels"}}};
constexpr std::array<Member, 6> kClipMembers{
    {{"id"}, {"sourceStartMs"}, {"sourceEndMs"}, {"rate"}, {"volume"}, {"mutedRoles"}}};
constexpr std::array<Member, 4> kCropMembers{{{"x"}, {"y"}, {"width"}, {"height"}}};
constexpr std::array<Member, 6> kLayerMembers{
    {{"visible"}, {"rect"}, {"shape"}, {"mirrored", opt}, {"borderVisible", opt}, {"recordedPositions", opt}}};
constexpr std::array<Member, 2> kPositionMembers{{{"sourceTimeMs"}, {"rect"}}};
// The three optional members come first, so the required ones start at index 3 with "id".
constexpr std::array<Member, 8> kVersionMembers{{{"captionStyle", opt},
                                                 {"camera", opt},
                                                 {"cameraAvoidsPointer", opt},
                                                 {"id"},
                                                 {"name"},
                                                 {"canvas"},
                                                 {"cameraAnchor"},
                                                 {"shortcutAnchor"}}};
constexpr std::array<Member, 2> kCaptionMembers{{{"rect"}, {"fontScale"}}};
// "contentFrame" is the one optional member and holds index 0. "safeArea" ends the table at 12,
// which the callback in read_canvas handles as its default case.
constexpr std::array<Member, 13> kCanvasMembers{{{"contentFrame", opt},
                                                 {"preset"},
                                                 {"widthPixels"},
                                                 {"heightPixels"},
                                                 {"contentMode"},
                                                 {"manualScale"},
                                                 {"offsetX"},
                                                 {"offsetY"},
                                                 {"padding"},
                                                 {"background"},
                                                 {"cornerRadius"},
                                                 {"shadow"},
                                                 {"safeArea"}}};
constexpr std::array<Member, 4> kBackgroundMembers{{{"kind"}, {"color"}, {"secondaryColor"}, {"angleDegrees"}}};
constexpr std::array<Member, 1> kNarrationMembers{{{"strength"}}};

// J is `const Json`, `Json` or `const TextNode` in the readers below, so one body per record
// serves borrowed values, consumed values and located text.
template <class J>
ReadResult<FilePath> read_path(J& v) {
  // The text becomes the path as it stands. Whether it is absolute or holds ".." is not looked at
  // while reading.
  auto s = VELMORA_TRY(read_string(v));
  return FilePath(std::filesystem::path(std::move(s)));
}

// The record readers share this pattern: start from a default record, let read_record match
// members against the table and call back with an index and a value, store the value in its field,
// then return the record. A field whose index is never passed keeps the value it was made with.
template <class J>
ReadResult<VideoAudioTrack> read_track(J& value) {
  VideoAudioTrack t;
  static constexpr Shape shape{"struct VideoAudioTrack", "struct VideoAudioTrack with 2 elements", kTrackMembers};
  // VELMORA_TRY inside the callback leaves only the callback. The error travels through
  // read_record to VELMORA_TRY_VOID, which leaves the reader, so a half-filled record is not
  // handed out. The callback's return type is spelled out because `return {}` gives the compiler
  // nothing to deduce it from.
  VELMORA_TRY_VOID(read_record(value, shape, [&](std::size_t i, J& v) -> ReadResult<void> {
    // The else branch takes any index other than 0, which is right only while the table has two
    // entries.
    if (i == 0) t.source_track_index = VELMORA_TRY(read_u32(v));
    else t.role = VELMORA_TRY(read_word(v, kAudioRoleWords));
    return {};
  }));
  return t;
}

template <class J>
ReadResult<VideoCameraSource> read_camera_source(J& value) {
  VideoCameraSource c;
  static constexpr Shape shape{"struct VideoCameraSource", "struct VideoCameraSource with 4 elements",
                               kCameraSourceMembers};
  VELMORA_TRY_VOID(read_record(value, shape, [&](std::size_t i, J& v) -> ReadResult<void> {
    switch (i) {
      case 0: c.path = VELMORA_TRY(read_path(v)); break;
      case 1: c.duration_ms = VELMORA_TRY(read_u64(v)); break;
      case 2: c.width_pixels = VELMORA_TRY(read_u32(v)); break;
      // The default case stands for index 3. A fifth table entry without its own case would also
      // land here and overwrite the height.
      default: c.height_pixels = VELMORA_TRY(read_u32(v)); break;
    }
    return {};
  }));
  return c;
}

template <class J>
ReadResult<VideoEditSource> read_source(J& value) {
  VideoEditSource s;
  // The element count in the second text is written by hand and includes the members that may be
  // absent: kSourceMembers has eight entries, six of them without a special rule. Change the
  // table, this text and the switch together.
  static constexpr Shape shape{"struct VideoEditSource", "struct VideoEditSource with 8 elements", kSourceMembers};
  VELMORA_TRY_VOID(read_record(value, shape, [&](std::size_t i, J& v) -> ReadResult<void> {
    switch (i) {
      case 0: s.session_id = VELMORA_TRY(read_string(v)); break;
      case 1: s.path = VELMORA_TRY(read_path(v)); break;
      case 2: s.duration_ms = VELMORA_TRY(read_u64(v)); break;
      case 3: s.width_pixels = VELMORA_TRY(read_u32(v)); break;
      case 4: s.height_pixels = VELMORA_TRY(read_u32(v)); break;
      // The lambda takes `J&` so that each element is borrowed or consumed in the same way as the
      // record around it. The field is assigned only when the whole list has been read.
      case 5: s.audio_tracks = VELMORA_TRY(read_array(v, [](J& e) { return read_track(e); })); break;
      case 6: s.codec = VELMORA_TRY(read_word(v, kCodecWords)); break;
      default: s.camera = VELMORA_TRY(read_camera_source(v)); break;
    }
    return {};
  }));
  return s;
}

template <class J>
ReadResult<VideoEditClip> read_clip(J& value) {
  VideoEditClip c;
  static constexpr Shape shape{"struct VideoEditClip", "struct VideoEditClip with 6 elements", kClipMembers};
  VELMORA_TRY_VOID(read_record(value, shape, [&](std::size_t i, J& v) -> ReadResult<void> {
    switch (i) {
      case 0: c.id = VELMORA_TRY(read_string(v)); break;
      // Each number is read on its own and the two are not compared, so a start of 5000 with an
      // end of 2000 gets through this reader. Checks across fields belong to validate(), which is
      // a separate call.
      case 1: c.source_start_ms = VELMORA_TRY(read_u64(v)); break;
      case 2: c.source_end_ms = VELMORA_TRY(read_u64(v)); break;
      case 3: c.rate = VELMORA_TRY(read_f64(v)); break;
      case 4: c.volume = VELMORA_TRY(read_f64(v)); break;
      default:
        // These are the same words as for a track's role, so a clip can name just the roles that a
        // track can have.
        c.muted_roles = VELMORA_TRY(read_array(v, [](J& e) { return read_word(e, kAudioRoleWords); }));
        break;
    }
    return {};
  }));
  return c;
}

template <class J>
ReadResult<NormalizedCrop> read_crop(J& value) {
  NormalizedCrop c;
  static constexpr Shape shape{"struct NormalizedCrop", "struct NormalizedCrop with 4 elements", kCropMembers};
  VELMORA_TRY_VOID(read_record(value, shape, [&](std::size_t i, J& v) -> ReadResult<void> {
    // The four members are all doubles, so one read serves them all. The chained conditional then
    // picks the field itself, not a copy, and the assignment goes into it: index 2 passes the
    // first two tests and stores into width.
    double d = VELMORA_TRY(read_f64(v));
    (i == 0 ? c.x : i == 1 ? c.y : i == 2 ? c.width : c.height) = d;
    return {};
  }));
  return c;
}

template <class J>
ReadResult<VideoCameraPosition> read_position(J& value) {
  VideoCameraPosition p;
  // Unlike most shapes here, this one sets refuses_unknown, so a member outside the table is an
  // error. The named form makes that fourth setting visible; shapes written with three plain
  // values leave it at its default.
  static constexpr Shape shape{.record = "struct VideoCameraPosition",
                               .expectation = "struct VideoCameraPosition with 2 elements",
                               .members = kPositionMembers,
                               .refuses_unknown = true};
  VELMORA_TRY_VOID(read_record(value, shape, [&](std::size_t i, J& v) -> ReadResult<void> {
    if (i == 0) p.source_time_ms = VELMORA_TRY(read_u64(v));
    else p.rect = VELMORA_TRY(read_rect_value(v, false));
    return {};
  }));
  return p;
}

// Used for the project's camera, for the camera of an output version and for the standalone layer
// readers below. A change to the layer changes what all of them accept.
template <class J>
ReadResult<VideoCameraLayer> read_layer(J& value) {
  VideoCameraLayer l;
  static constexpr Shape shape{"struct VideoCameraLayer", "struct VideoCameraLayer with 6 elements", kLayerMembers};
  VELMORA_TRY_VOID(read_record(value, shape, [&](std::size_t i, J& v) -> ReadResult<void> {
    switch (i) {
      case 0: l.visible = VELMORA_TRY(read_bool(v)); break;
      // The false says that this rect stands in a record and not inside an effect, which decides
      // how read_rect_value meets its members and words its errors.
      case 1: l.rect = VELMORA_TRY(read_rect_value(v, false)); break;
      case 2: l.shape = VELMORA_TRY(read_word(v, kCameraShapeWords)); break;
      case 3: l.mirrored = VELMORA_TRY(read_bool(v)); break;
      case 4: l.border_visible = VELMORA_TRY(read_bool(v)); break;
      default: l.recorded_positions = VELMORA_TRY(read_array(v, [](J& e) { return read_position(e); })); break;
    }
    return {};
  }));
  return l;
}

template <class J>
ReadResult<VideoCaptionStyle> read_caption(J& value) {
  VideoCaptionStyle c;
  static constexpr Shape shape{"struct VideoCaptionStyle", "struct VideoCaptionStyle with 2 elements",
                               kCaptionMembers};
  VELMORA_TRY_VOID(read_record(value, shape, [&](std::size_t i, J& v) -> ReadResult<void> {
    if (i == 0) c.rect = VELMORA_TRY(read_rect_value(v, false));
    else c.font_scale = VELMORA_TRY(read_f64(v));
    return {};
  }));
  return c;
}

template <class J>
ReadResult<VideoCanvasBackground> read_background(J& value) {
  VideoCanvasBackground b;
  static constexpr Shape shape{"struct VideoCanvasBackground", "struct VideoCanvasBackground with 4 elements",
                               kBackgroundMembers};
  VELMORA_TRY_VOID(read_record(value, shape, [&](std::size_t i, J& v) -> ReadResult<void> {
    switch (i) {
      case 0: b.kind = VELMORA_TRY(read_word(v, kBackgroundKindWords)); break;
      // Both colours are taken as plain strings; their form is not examined here.
      case 1: b.color = VELMORA_TRY(read_string(v)); break;
      case 2: b.secondary_color = VELMORA_TRY(read_string(v)); break;
      default: b.angle_degrees = VELMORA_TRY(read_f64(v)); break;
    }
    return {};
  }));
  return b;
}

template <class J>
ReadResult<VideoCanvasConfig> read_canvas(J& value) {
  VideoCanvasConfig c;
  static constexpr Shape shape{"struct VideoCanvasConfig", "struct VideoCanvasConfig with 13 elements",
                               kCanvasMembers};
  VELMORA_TRY_VOID(read_record(value, shape, [&](std::size_t i, J& v) -> ReadResult<void> {
    switch (i) {
      case 0: c.content_frame = VELMORA_TRY(read_rect_value(v, false)); break;
      case 1: c.preset = VELMORA_TRY(read_word(v, kCanvasPresetWords)); break;
      case 2: c.width_pixels = VELMORA_TRY(read_u32(v)); break;
      case 3: c.height_pixels = VELMORA_TRY(read_u32(v)); break;
      case 4: c.content_mode = VELMORA_TRY(read_word(v, kContentModeWords)); break;
      case 5: c.manual_scale = VELMORA_TRY(read_f64(v)); break;
      case 6: c.offset_x = VELMORA_TRY(read_f64(v)); break;
      case 7: c.offset_y = VELMORA_TRY(read_f64(v)); break;
      case 8: c.padding = VELMORA_TRY(read_f64(v)); break;
      case 9: c.background = VELMORA_TRY(read_background(v)); break;
      case 10: c.corner_radius = VELMORA_TRY(read_f64(v)); break;
      case 11: c.shadow = VELMORA_TRY(read_bool(v)); break;
      default: c.safe_area = VELMORA_TRY(read_word(v, kSafeAreaWords)); break;
    }
    return {};
  }));
  return c;
}

template <class J>
ReadResult<VideoOutputVersion> read_version(J& value) {
  VideoOutputVersion o;
  static constexpr Shape shape{"struct VideoOutputVersion", "struct VideoOutputVersion with 8 elements",
                               kVersionMembers};
  VELMORA_TRY_VOID(read_record(value, shape, [&](std::size_t i, J& v) -> ReadResult<void> {
    switch (i) {
      // Indexes 0 to 2 are the optional members. The version's camera is a full layer with its own
      // rect and shape, not a set of changes to the project's layer.
      case 0: o.caption_style = VELMORA_TRY(read_caption(v)); break;
      case 1: o.camera = VELMORA_TRY(read_layer(v)); break;
      case 2: o.camera_avoids_pointer = VELMORA_TRY(read_bool(v)); break;
      case 3: o.id = VELMORA_TRY(read_string(v)); break;
      case 4: o.name = VELMORA_TRY(read_string(v)); break;
      case 5: o.canvas = VELMORA_TRY(read_canvas(v)); break;
      // Both anchors read from one word table, so a word added there becomes valid for the camera
      // and the shortcut alike.
      case 6: o.camera_anchor = VELMORA_TRY(read_word(v, kLayerAnchorWords)); break;
      default: o.shortcut_anchor = VELMORA_TRY(read_word(v, kLayerAnchorWords)); break;
    }
    return {};
  }));
  return o;
}

template <class J>
ReadResult<NarrationAudioSettings> read_narration(J& value) {
  NarrationAudioSettings n;
  static constexpr Shape shape{.record = "struct NarrationAudioSettings",
                               .expectation = "struct NarrationAudioSettings with 1 element",
                               .members = kNarrationMembers,
                               .refuses_unknown = true};
  // The index has no name because a table of one entry can only give 0. A second member would need
  // the index and a branch on it.
  VELMORA_TRY_VOID(read_record(value, shape, [&](std::size_t, J& v) -> ReadResult<void> {
    n.strength = VELMORA_TRY(read_f64(v));
    return {};
  }));
  return n;
}

template <class J>
ReadResult<VideoEditProject> read_project_value(J& value) {
  VideoEditProject p;
  static constexpr Shape shape{"struct VideoEditProject", "struct VideoEditProject with 11 elements",
                               kProjectMembers};
  VELMORA_TRY_VOID(read_record(value, shape, [&](std::size_t i, J& v) -> ReadResult<void> {
    switch (i) {
      // The number is stored and not compared, so a project with another schema version still
      // reads. Refusing it is left to validate(), which has a schema group for that.
      case 0: p.schema_version = VELMORA_TRY(read_u32(v)); break;
      case 1: p.revision = VELMORA_TRY(read_u64(v)); break;
      case 2: p.source = VELMORA_TRY(read_source(v)); break;
      case 3: p.clips = VELMORA_TRY(read_array(v, [](J& e) { return read_clip(e); })); break;
      case 4: p.crop = VELMORA_TRY(read_crop(v)); break;
      case 5: p.camera = VELMORA_TRY(read_layer(v)); break;
      // read_effect_value is a template declared without a body in effect_reader.h, so its source
      // has to instantiate it for each J used here: `const Json` and `Json`.
      case 6: p.overlays = VELMORA_TRY(read_array(v, [](J& e) { return read_effect_value(e); })); break;
      // There is no branch for null here. The nullable rule in the table has to settle a null
      // before the callback, so that this case sees only a real number.
      case 7: p.cover_frame_ms = VELMORA_TRY(read_u64(v)); break;
      case 8: p.output_versions = VELMORA_TRY(read_array(v, [](J& e) { return read_version(e); })); break;
      case 9: p.active_output_id = VELMORA_TRY(read_string(v)); break;
      default: p.narration_audio = VELMORA_TRY(read_narration(v)); break;
    }
    return {};
  }));
  return p;
}

}  // namespace
}  // namespace reading

ReadResult<VideoEditProject> read_project(const core::json::Json& value) { return reading::read_project_value(value); }

// A named rvalue reference is an lvalue, so J is deduced as `Json` without const. That selects the
// consuming instance, and the caller should not rely on the value's contents afterwards.
ReadResult<VideoEditProject> read_project(core::json::Json&& value) { return reading::read_project_value(value); }

ReadResult<VideoEditEffect> read_video_edit_effect(const core::json::Json& value) {
  return reading::read_effect_value(value);
}

ReadResult<VideoEditEffect> read_video_edit_effect(core::json::Json&& value) {
  return reading::read_effect_value(value);
}

ReadResult<VideoCameraLayer> read_camera_layer(const core::json::Json& value) { return reading::read_layer(value); }
ReadResult<VideoAudioTrack> read_audio_track(const core::json::Json& value) { return reading::read_track(value); }
ReadResult<NormalizedRect> read_rect(const core::json::Json& value) {
  return reading::read_rect_value(value, false);
}
ReadResult<VideoCameraPosition> read_camera_position(const core::json::Json& value) {
  return reading::read_position(value);
}
ReadResult<VideoOutputVersion> read_output_version(const core::json::Json& value) {
  return reading::read_version(value);
}

namespace {

// Parses a whole text and applies one reader to its root. The return type is taken from that
// reader because the two exits, a parse error and a finished result, do not have one type that
// plain `auto` could deduce.
template <class F>
auto read_text(std::string_view text, F&& read) -> decltype(read(std::declval<const reading::TextNode&>())) {
  // A text that does not parse ends here, before the reader is called.
  auto doc = VELMORA_TRY(reading::JsonText::parse(text));
  // The nodes belong to `doc`, which is gone once this returns, so the result has to own all it
  // holds. located() gets the result while the document still exists.
  return doc.located(read(doc.root()));
}

}  // namespace

// The lambda's parameter fixes J as `const TextNode`, so the text goes through the same read_layer
// body as a Json value and the two accept the same members.
ReadResult<VideoCameraLayer> read_camera_layer_text(std::string_view text) {
  return read_text(text, [](const reading::TextNode& n) { return reading::read_layer(n); });
}
ReadResult<NormalizedRect> read_rect_text(std::string_view text) {
  return read_text(text, [](const reading::TextNode& n) { return reading::read_rect_value(n, false); });
}
ReadResult<VideoCameraPosition> read_camera_position_text(std::string_view text) {
  return read_text(text, [](const reading::TextNode& n) { return reading::read_position(n); });
}
ReadResult<VideoAudioTrack> read_audio_track_text(std::string_view text) {
  return read_text(text, [](const reading::TextNode& n) { return reading::read_track(n); });
}
ReadResult<AudioRole> read_audio_role_text(std::string_view text) {
  // The root itself is the word here, with no record around it.
  return read_text(text, [](const reading::TextNode& n) { return reading::read_word(n, kAudioRoleWords); });
}
ReadResult<VideoCameraShape> read_camera_shape_text(std::string_view text) {
  return read_text(text, [](const reading::TextNode& n) { return reading::read_word(n, kCameraShapeWords); });
}

// For a caller that has already parsed a document and wants one part of it. `node` must come from
// `doc`, since the result is located against that document.
ReadResult<VideoCameraLayer> read_camera_layer(const reading::JsonText& doc, const reading::TextNode& node) {
  return doc.located(reading::read_layer(node));
}

ReadResult<std::vector<VideoAudioTrack>> read_audio_tracks(const reading::JsonText& doc,
                                                           const reading::TextNode& node) {
  // The list is located once, as a whole; the lambda returns the plain result of read_track for
  // each element.
  return doc.located(reading::read_array(node, [](const reading::TextNode& e) { return reading::read_track(e); }));
}

std::expected<VideoEditProject, std::string> read_video_edit_project_argument(const core::json::Json& args,
                                                                               std::string_view command) {
  // Puts the same opening before each refusal. For a command named "export" without the key, the
  // text is "invalid args `project` for command `export`: command export missing required key
  // project". The view may point at a temporary string, as its text is copied before the call
  // ends.
  auto invalid = [&](std::string_view message) {
    return std::unexpected("invalid args `project` for command `" + std::string(command) + "`: " +
                           std::string(message));
  };
  // Comes before the lookup because only an object has keys to find.
  if (!args.is_object()) return invalid(message::invalid_type(args, "a map"));
  auto it = args.find("project");
  if (it == args.end()) return invalid("command " + std::string(command) + " missing required key project");
  // `args` is const, so this picks the borrowing overload and the caller's arguments stay as they
  // were. A key that is present is read whatever its value is, so a wrong type gets the reader's
  // message and not the missing key one.
  auto project = read_project(*it);
  if (!project) return invalid(project.error().message);
  // The move is needed to avoid a copy: the project is taken out of one expected type and put into
  // another, with a string as its error.
  return std::move(*project);
}

}  // namespace velmora::editor::types
