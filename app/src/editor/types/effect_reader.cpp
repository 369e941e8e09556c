// Effects are read in two steps: the kind is split off first (so a kind error
// always comes before any member error), then the kind's members are read from
// what is left, in byte order of their names. The members stay in the value
// between the two steps; the second skips `kind` like any member it does not know.

#include <array>

#include "core/try.h"
#include "editor/types/effect_reader.h"
#include "editor/types/record_reader.h"
#include "editor/types/text_node.h"

namespace velmora::editor::types::reading {

namespace {

// Marks a member that may be left out. It is used for those whose field is a std::optional:
// followCursor, visible and anchor.
constexpr Rule opt = Rule::optional;

// The callback in read_rect_value picks the field by index, so this order is part of its logic.
constexpr std::array<Member, 4> kRectMembers{{{"x"}, {"y"}, {"width"}, {"height"}}};
constexpr std::array<Member, 2> kPointMembers{{{"x"}, {"y"}}};

template <class J>
ReadResult<FilePath> read_path(J& v) {
  // Checks just that the value reads as a string. The rules for the path itself are applied later
  // by payload_is_valid.
  auto s = VELMORA_TRY(read_string(v));
  return FilePath(std::filesystem::path(std::move(s)));
}

// A table's order also fixes the array form of an effect. Element 0 is the kind, so here
// followCursor is element 1, id element 2 and scale element 6.
constexpr std::array<Member, 6> kZoomMembers{{{"followCursor", opt}, {"id"}, {"startMs"}, {"endMs"}, {"center"}, {"scale"}}};
constexpr std::array<Member, 8> kRedactionMembers{
    {{"id"}, {"startMs"}, {"endMs"}, {"mode"}, {"rect"}, {"strength"}, {"color"}, {"tracking"}}};
// The two optional members come last, so the required ones keep their places in the array form.
constexpr std::array<Member, 10> kTextMembers{{{"id"},
                                               {"startMs"},
                                               {"endMs"},
                                               {"rect"},
                                               {"text"},
                                               {"color"},
                                               {"backgroundColor"},
                                               {"fontScale"},
                                               {"visible", opt},
                                               {"anchor", opt}}};
constexpr std::array<Member, 7> kArrowMembers{
    {{"id"}, {"startMs"}, {"endMs"}, {"start"}, {"end"}, {"color"}, {"strokeWidth"}}};
// Serves ellipse as well, which has the same members.
constexpr std::array<Member, 7> kRectangleMembers{
    {{"id"}, {"startMs"}, {"endMs"}, {"rect"}, {"color"}, {"fillColor"}, {"strokeWidth"}}};
constexpr std::array<Member, 6> kHighlightMembers{{{"id"}, {"startMs"}, {"endMs"}, {"rect"}, {"color"}, {"opacity"}}};
constexpr std::array<Member, 6> kNumberMembers{{{"id"}, {"startMs"}, {"endMs"}, {"center"}, {"value"}, {"color"}}};
constexpr std::array<Member, 4> kFreezeMembers{{{"id"}, {"startMs"}, {"endMs"}, {"sourceTimeMs"}}};
// The reader for this kind switches on the index, so moving an entry here means moving its case
// there.
constexpr std::array<Member, 17> kInteractionMembers{{{"id"},
                                                      {"startMs"},
                                                      {"endMs"},
                                                      {"sourcePath"},
                                                      {"visible"},
                                                      {"cursorVisible"},
                                                      {"cursorSize"},
                                                      {"cursorColor"},
                                                      {"cursorShadow"},
                                                      {"clickVisible"},
                                                      {"clickStyle"},
                                                      {"clickColor"},
                                                      {"dwellVisible"},
                                                      {"dwellStyle"},
                                                      {"dwellThresholdMs"},
                                                      {"shortcutVisible"},
                                                      {"shortcutStyle"}}};

// The description of a record that is common to the ten kinds; a kind supplies its expectation
// text and its table. The number in that text is the table's size, with optional members counted
// and the kind left out. Because members are taken in byte order of their names, a freeze object
// with both a bad `id` and a bad `endMs` reports `endMs` first. The span refers to the constexpr
// tables, which live as long as the program.
Shape effect_shape(std::string_view expectation, std::span<const Member> members) {
  return Shape{.record = "internally tagged enum VideoEditEffect",
               .expectation = expectation,
               .members = members,
               .long_array = LongArray::in_sequence,
               .sorted_members = true,
               .first_element = 1};
}

// Reads the three members every kind starts with (zoom one place later).
template <class J, class E>
ReadResult<bool> read_common(E& e, std::string_view name, J& v) {
  // There are three outcomes: true when the member was stored, false when the name is not a shared
  // one, and an error when a shared member has a bad value. Names are compared whole, so an
  // arrow's "start" is not taken for "startMs".
  if (name == "id") {
    e.id = VELMORA_TRY(read_string(v));
  } else if (name == "startMs") {
    e.start_ms = VELMORA_TRY(read_u64(v));
  } else if (name == "endMs") {
    e.end_ms = VELMORA_TRY(read_u64(v));
  } else {
    // The value has not been touched, so the caller can still read it as one of its own members.
    return false;
  }
  return true;
}

template <class J>
ReadResult<VideoEditEffect::Payload> read_effect_payload(VideoEditEffectKind kind, J& value) {
  using K = VideoEditEffectKind;
  // Each case fills a local struct through the callback that read_record runs for a member, then
  // moves it into the variant. An error leaves before that move, so a half-filled effect is not
  // returned.
  switch (kind) {
    case K::zoom: {
      VideoEditEffect::Zoom e;
      VELMORA_TRY_VOID(read_record(value, effect_shape("struct variant VideoEditEffect::Zoom with 6 elements", kZoomMembers),
                                   [&](std::size_t i, J& v) -> ReadResult<void> {
                                     std::string_view n = kZoomMembers[i].name;
                                     // A bad shared member leaves the callback here with its
                                     // error; false goes on to the members of this kind.
                                     bool common = VELMORA_TRY(read_common(e, n, v));
            if (common) return {};
                                     // The last branch takes whatever name is left, here `scale`.
                                     // A member added to the table without its own branch would be
                                     // read into that field, so the two must change together. The
                                     // other kinds that compare names work the same way.
                                     if (n == "followCursor") e.follow_cursor = VELMORA_TRY(read_bool(v));
                                     else if (n == "center") e.center = VELMORA_TRY(read_point_value(v));
                                     else e.scale = VELMORA_TRY(read_f64(v));
                                     return {};
                                   }));
      return VideoEditEffect::Payload(std::move(e));
    }
    case K::redaction: {
      // Its mode starts as mosaic; the stored word replaces it.
      VideoEditEffect::Redaction e;
      VELMORA_TRY_VOID(read_record(
          value, effect_shape("struct variant VideoEditEffect::Redaction with 8 elements", kRedactionMembers),
          [&](std::size_t i, J& v) -> ReadResult<void> {
            std::string_view n = kRedactionMembers[i].name;
            bool common = VELMORA_TRY(read_common(e, n, v));
            if (common) return {};
            // The final two branches take `tracking` as it is, whatever its type; a value other
            // than null is refused later by payload_is_valid. With a const input it has to be
            // copied. With a mutable one it is moved, which leaves the input without its content.
            if (n == "mode") e.mode = VELMORA_TRY(read_word(v, kRedactionModeWords));
            else if (n == "rect") e.rect = VELMORA_TRY(read_rect_value(v, true));
            else if (n == "strength") e.strength = VELMORA_TRY(read_f64(v));
            else if (n == "color") e.color = VELMORA_TRY(read_string(v));
            else if constexpr (std::is_const_v<J>) e.tracking = v;
            else e.tracking = std::move(v);
            return {};
          }));
      return VideoEditEffect::Payload(std::move(e));
    }
    case K::text: {
      VideoEditEffect::Text e;
      VELMORA_TRY_VOID(read_record(value, effect_shape("struct variant VideoEditEffect::Text with 10 elements", kTextMembers),
                                   [&](std::size_t i, J& v) -> ReadResult<void> {
                                     std::string_view n = kTextMembers[i].name;
                                     bool common = VELMORA_TRY(read_common(e, n, v));
            if (common) return {};
                                     // The flag is true for rectangles inside an effect, so their
                                     // members are taken in sorted order like those of the effect
                                     // around them.
                                     if (n == "rect") e.rect = VELMORA_TRY(read_rect_value(v, true));
                                     else if (n == "text") e.text = VELMORA_TRY(read_string(v));
                                     else if (n == "color") e.color = VELMORA_TRY(read_string(v));
                                     else if (n == "backgroundColor") e.background_color = VELMORA_TRY(read_string(v));
                                     else if (n == "fontScale") e.font_scale = VELMORA_TRY(read_f64(v));
                                     else if (n == "visible") e.visible = VELMORA_TRY(read_bool(v));
                                     else e.anchor = VELMORA_TRY(read_word(v, kLayerAnchorWords));
                                     return {};
                                   }));
      return VideoEditEffect::Payload(std::move(e));
    }
    case K::arrow: {
      VideoEditEffect::Arrow e;
      VELMORA_TRY_VOID(read_record(value, effect_shape("struct variant VideoEditEffect::Arrow with 7 elements", kArrowMembers),
                                   [&](std::size_t i, J& v) -> ReadResult<void> {
                                     std::string_view n = kArrowMembers[i].name;
                                     bool common = VELMORA_TRY(read_common(e, n, v));
            if (common) return {};
                                     // These are points, read by a reader of their own, while the
                                     // arrow's times were already handled as shared members.
                                     if (n == "start") e.start = VELMORA_TRY(read_point_value(v));
                                     else if (n == "end") e.end = VELMORA_TRY(read_point_value(v));
                                     else if (n == "color") e.color = VELMORA_TRY(read_string(v));
                                     else e.stroke_width = VELMORA_TRY(read_f64(v));
                                     return {};
                                   }));
      return VideoEditEffect::Payload(std::move(e));
    }
    case K::rectangle:
    case K::ellipse: {
      // Both kinds are read into a Rectangle, since they have the same table. Just the expectation
      // text differs, so that an error names the right kind.
      VideoEditEffect::Rectangle e;
      const bool ellipse = kind == K::ellipse;
      VELMORA_TRY_VOID(read_record(
          value,
          effect_shape(ellipse ? "struct variant VideoEditEffect::Ellipse with 7 elements"
                               : "struct variant VideoEditEffect::Rectangle with 7 elements",
                       kRectangleMembers),
          [&](std::size_t i, J& v) -> ReadResult<void> {
            std::string_view n = kRectangleMembers[i].name;
            bool common = VELMORA_TRY(read_common(e, n, v));
            if (common) return {};
            if (n == "rect") e.rect = VELMORA_TRY(read_rect_value(v, true));
            else if (n == "color") e.color = VELMORA_TRY(read_string(v));
            else if (n == "fillColor") e.fill_color = VELMORA_TRY(read_string(v));
            else e.stroke_width = VELMORA_TRY(read_f64(v));
            return {};
          }));
      // Members are passed by position in the order Ellipse declares them: id, start, end, rect,
      // colour, fill colour, stroke width. A change to that struct must be repeated here.
      if (ellipse) {
        return VideoEditEffect::Payload(VideoEditEffect::Ellipse{std::move(e.id), e.start_ms, e.end_ms, e.rect,
                                                                 std::move(e.color), std::move(e.fill_color),
                                                                 e.stroke_width});
      }
      return VideoEditEffect::Payload(std::move(e));
    }
    case K::highlight: {
      // The fallback branch in this callback is `opacity`; its range is not checked during
      // reading.
      VideoEditEffect::Highlight e;
      VELMORA_TRY_VOID(read_record(
          value, effect_shape("struct variant VideoEditEffect::Highlight with 6 elements", kHighlightMembers),
          [&](std::size_t i, J& v) -> ReadResult<void> {
            std::string_view n = kHighlightMembers[i].name;
            bool common = VELMORA_TRY(read_common(e, n, v));
            if (common) return {};
            if (n == "rect") e.rect = VELMORA_TRY(read_rect_value(v, true));
            else if (n == "color") e.color = VELMORA_TRY(read_string(v));
            else e.opacity = VELMORA_TRY(read_f64(v));
            return {};
          }));
      return VideoEditEffect::Payload(std::move(e));
    }
    case K::number: {
      // The value is read as a 16-bit number. The tighter range of 1 to 999 belongs to
      // payload_is_valid, so reading 1000 does not fail here.
      VideoEditEffect::Number e;
      VELMORA_TRY_VOID(read_record(value, effect_shape("struct variant VideoEditEffect::Number with 6 elements", kNumberMembers),
                                   [&](std::size_t i, J& v) -> ReadResult<void> {
                                     std::string_view n = kNumberMembers[i].name;
                                     bool common = VELMORA_TRY(read_common(e, n, v));
            if (common) return {};
                                     if (n == "center") e.center = VELMORA_TRY(read_point_value(v));
                                     else if (n == "value") e.value = VELMORA_TRY(read_u16(v));
                                     else e.color = VELMORA_TRY(read_string(v));
                                     return {};
                                   }));
      return VideoEditEffect::Payload(std::move(e));
    }
    case K::freeze: {
      VideoEditEffect::Freeze e;
      VELMORA_TRY_VOID(read_record(value, effect_shape("struct variant VideoEditEffect::Freeze with 4 elements", kFreezeMembers),
                                   [&](std::size_t i, J& v) -> ReadResult<void> {
                                     std::string_view n = kFreezeMembers[i].name;
                                     bool common = VELMORA_TRY(read_common(e, n, v));
            if (common) return {};
                                     // Freeze has one member besides the shared three, so no name
                                     // test is needed.
                                     e.source_time_ms = VELMORA_TRY(read_u64(v));
                                     return {};
                                   }));
      return VideoEditEffect::Payload(std::move(e));
    }
    case K::interaction: {
      VideoEditEffect::Interaction e;
      VELMORA_TRY_VOID(read_record(
          value, effect_shape("struct variant VideoEditEffect::Interaction with 17 elements", kInteractionMembers),
          [&](std::size_t i, J& v) -> ReadResult<void> {
            // Chosen by index instead of by name, and the three shared members are handled here
            // too, without read_common. Case numbers are positions in kInteractionMembers: 6 is
            // cursorSize and 14 is dwellThresholdMs.
            switch (i) {
              case 0: e.id = VELMORA_TRY(read_string(v)); break;
              case 1: e.start_ms = VELMORA_TRY(read_u64(v)); break;
              case 2: e.end_ms = VELMORA_TRY(read_u64(v)); break;
              case 3: e.source_path = VELMORA_TRY(read_path(v)); break;
              case 4: e.visible = VELMORA_TRY(read_bool(v)); break;
              case 5: e.cursor_visible = VELMORA_TRY(read_bool(v)); break;
              case 6: e.cursor_size = VELMORA_TRY(read_f64(v)); break;
              case 7: e.cursor_color = VELMORA_TRY(read_string(v)); break;
              case 8: e.cursor_shadow = VELMORA_TRY(read_bool(v)); break;
              case 9: e.click_visible = VELMORA_TRY(read_bool(v)); break;
              case 10: e.click_style = VELMORA_TRY(read_word(v, kClickStyleWords)); break;
              case 11: e.click_color = VELMORA_TRY(read_string(v)); break;
              case 12: e.dwell_visible = VELMORA_TRY(read_bool(v)); break;
              case 13: e.dwell_style = VELMORA_TRY(read_word(v, kDwellStyleWords)); break;
              case 14: e.dwell_threshold_ms = VELMORA_TRY(read_u64(v)); break;
              case 15: e.shortcut_visible = VELMORA_TRY(read_bool(v)); break;
              // Index 16, the last entry of the table. Further entries would also end up here
              // unless they get a case of their own.
              default: e.shortcut_style = VELMORA_TRY(read_word(v, kShortcutStyleWords)); break;
            }
            return {};
          }));
      return VideoEditEffect::Payload(std::move(e));
    }
  }
  // The cases above cover the ten enumerators and each of them returns, so this answers just a
  // kind value outside the enum.
  return refuse("unknown effect kind");
}

template <class J>
ReadResult<VideoEditEffectKind> split_video_edit_effect_kind(J& v) {
  // The type is checked first because the string reference below needs a string value.
  if (!v.is_string()) return refuse(message::invalid_type(v, "variant identifier"));
  const auto& text = v.template get_ref<const std::string&>();
  // The match is exact and depends on case: "zoom" is found, "Zoom" is an unknown variant.
  for (const auto& [word, kind] : kEffectKindWords) {
    if (word == text) return kind;
  }
  // Collected on failure alone, so that the message can list the accepted words. The size must
  // follow the word table; with a smaller number the message would leave out the last words.
  std::array<std::string_view, 10> names;
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kEffectKindWords[i].first;
  return refuse(message::unknown_variant(text, names));
}

}  // namespace

template <class J>
ReadResult<NormalizedRect> read_rect_value(J& value, bool buffered) {
  // Reads four numbers without judging them; a negative width is returned as it is and left to
  // rect_is_valid. On an error the partly filled rectangle is dropped.
  NormalizedRect r;
  Shape shape{.record = "struct NormalizedRect",
              .expectation = "struct NormalizedRect with 4 elements",
              .members = kRectMembers,
              .long_array = buffered ? LongArray::in_sequence : LongArray::fewer_elements,
              .sorted_members = buffered};
  VELMORA_TRY_VOID(read_record(value, shape, [&](std::size_t i, J& v) -> ReadResult<void> {
    // Read before the field is chosen, so a bad number leaves without storing anything. The index
    // follows kRectMembers: 0 is x, 1 is y, 2 is width and 3 is height.
    double d = VELMORA_TRY(read_f64(v));
    (i == 0 ? r.x : i == 1 ? r.y : i == 2 ? r.width : r.height) = d;
    return {};
  }));
  return r;
}

template <class J>
ReadResult<NormalizedPoint> read_point_value(J& value) {
  // Has no `buffered` flag: points are read with the settings that a buffered rectangle gets. The
  // range 0 to 1 is checked later by payload_is_valid.
  NormalizedPoint p;
  Shape shape{.record = "struct NormalizedPoint",
              .expectation = "struct NormalizedPoint with 2 elements",
              .members = kPointMembers,
              .long_array = LongArray::in_sequence,
              .sorted_members = true};
  VELMORA_TRY_VOID(read_record(value, shape, [&](std::size_t i, J& v) -> ReadResult<void> {
    double d = VELMORA_TRY(read_f64(v));
    (i == 0 ? p.x : p.y) = d;
    return {};
  }));
  return p;
}

template <class J>
ReadResult<VideoEditEffect> read_effect_value(J& value) {
  // Accepts two forms. The object
  // {"kind":"freeze","id":"a","startMs":0,"endMs":100,"sourceTimeMs":50} and the array
  // ["freeze","a",0,100,50] give the same effect. In the array the kind is element 0 and the
  // members follow in the order of the kind's table.
  VideoEditEffectKind kind{};
  if (value.is_object()) {
    auto it = value.find("kind");
    // A missing kind is reported before the other members are looked at, even when they are wrong
    // as well.
    if (it == value.end()) return refuse(message::missing_field("kind"));
    kind = VELMORA_TRY(split_video_edit_effect_kind(*it));
  } else if (value.is_array()) {
    // An empty array counts as a missing kind and is turned away before element 0 is taken.
    if (value.empty()) return refuse(message::missing_field("kind"));
    kind = VELMORA_TRY(split_video_edit_effect_kind(value[0]));
  } else {
    return refuse(message::invalid_type(value, "internally tagged enum VideoEditEffect"));
  }
  VideoEditEffect effect;
  // Replaces the Zoom that a default-built effect holds. A mutable `value` may have given up its
  // tracking content here, so callers should not read the effect from it a second time.
  effect.payload = VELMORA_TRY(read_effect_payload(kind, value));
  return effect;
}

// The templates are defined in this source file, so other files can link just to the
// instantiations listed here. A new input type needs a line of its own.
template ReadResult<NormalizedRect> read_rect_value<Json>(Json&, bool);
template ReadResult<NormalizedRect> read_rect_value<const Json>(const Json&, bool);
// TextNode is instantiated for rectangles alone; points and effects are read from Json.
template ReadResult<NormalizedRect> read_rect_value<const TextNode>(const TextNode&, bool);
template ReadResult<NormalizedPoint> read_point_value<Json>(Json&);
template ReadResult<NormalizedPoint> read_point_value<const Json>(const Json&);
// The mutable form can move the tracking value out of its input, and the const form below copies
// it.
template ReadResult<VideoEditEffect> read_effect_value<Json>(Json&);
template ReadResult<VideoEditEffect> read_effect_value<const Json>(const Json&);

}  // namespace velmora::editor::types::reading
