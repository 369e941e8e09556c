/*
 * Ties each enumeration to its JSON words through one constexpr table, then reads and writes
 * values by searching that table. read_enum turns a JSON value into an enumerator; the required,
 * optional and list readers wrap it and add the handling of absent and null members. enum_json
 * goes the other way through text_of. Because both directions use the same table, a value that was
 * read writes back as the same word. A failed read carries the path of the member or list element
 * at fault.
 */
#pragma once
// The enumerations of the edit project as the helper reads them. Each is a JSON
// string matched exactly (case-sensitive); each table lists the values in
// declaration order.

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace velmora::native::video_edit_models {

enum class VideoEditAudioRole { system, microphone, mixed };
enum class VideoCameraShapeDTO { rounded, circle, rectangle };
enum class VideoCanvasPresetDTO { original, landscape16x9, portrait9x16, square, portrait4x5, custom };
enum class VideoCanvasContentModeDTO { fit, fill, manual };
enum class VideoCanvasBackgroundKindDTO { solid, gradient, blur };
enum class VideoSafeAreaDTO { none, verticalVideo, squareSocial };
enum class VideoLayerAnchorDTO { content, canvas };
enum class VideoEditEffectKind { zoom, redaction, text, arrow, rectangle, ellipse, highlight, number, freeze, interaction };
enum class VideoRedactionMode { mosaic, blur, solid };
enum class InteractionClickStyleDTO { ring, pulse, dot };
enum class InteractionDwellStyleDTO { halo, spotlight };
enum class InteractionShortcutStyleDTO { dark, light, minimal };
enum class RecordingCodec { h264, hevc };

// Declared without a definition, so text_of or a reader used with an enumeration that has no table
// fails to compile rather than at run time.
template <class E>
struct EnumWords;

// N must equal the number of pairs. Too many pairs do not compile, but too few leave
// value-initialised entries at the end: an empty word paired with the enumerator of value 0, which
// read_enum would match for an empty JSON string. The pairs travel as __VA_ARGS__ because the
// preprocessor splits arguments at commas inside braces, and the variadic part joins them again.
#define VELMORA_ENUM_WORDS(E, N, ...)                                          \
  template <>                                                                 \
  struct EnumWords<E> {                                                       \
    static constexpr std::array<std::pair<std::string_view, E>, N> table{{__VA_ARGS__}}; \
  };

// A new enumerator needs its pair here and a higher count in the same change. Without the pair the
// code still compiles, but the word is refused on reading and the value has no text on writing.
VELMORA_ENUM_WORDS(VideoEditAudioRole, 3, {"system", VideoEditAudioRole::system},
                   {"microphone", VideoEditAudioRole::microphone}, {"mixed", VideoEditAudioRole::mixed})
VELMORA_ENUM_WORDS(VideoCameraShapeDTO, 3, {"rounded", VideoCameraShapeDTO::rounded},
                   {"circle", VideoCameraShapeDTO::circle}, {"rectangle", VideoCameraShapeDTO::rectangle})
VELMORA_ENUM_WORDS(VideoCanvasPresetDTO, 6, {"original", VideoCanvasPresetDTO::original},
                   {"landscape16x9", VideoCanvasPresetDTO::landscape16x9},
                   {"portrait9x16", VideoCanvasPresetDTO::portrait9x16}, {"square", VideoCanvasPresetDTO::square},
                   {"portrait4x5", VideoCanvasPresetDTO::portrait4x5}, {"custom", VideoCanvasPresetDTO::custom})
VELMORA_ENUM_WORDS(VideoCanvasContentModeDTO, 3, {"fit", VideoCanvasContentModeDTO::fit},
                   {"fill", VideoCanvasContentModeDTO::fill}, {"manual", VideoCanvasContentModeDTO::manual})
VELMORA_ENUM_WORDS(VideoCanvasBackgroundKindDTO, 3, {"solid", VideoCanvasBackgroundKindDTO::solid},
                   {"gradient", VideoCanvasBackgroundKindDTO::gradient},
                   {"blur", VideoCanvasBackgroundKindDTO::blur})
VELMORA_ENUM_WORDS(VideoSafeAreaDTO, 3, {"none", VideoSafeAreaDTO::none},
                   {"verticalVideo", VideoSafeAreaDTO::verticalVideo},
                   {"squareSocial", VideoSafeAreaDTO::squareSocial})
VELMORA_ENUM_WORDS(VideoLayerAnchorDTO, 2, {"content", VideoLayerAnchorDTO::content},
                   {"canvas", VideoLayerAnchorDTO::canvas})
VELMORA_ENUM_WORDS(VideoEditEffectKind, 10, {"zoom", VideoEditEffectKind::zoom},
                   {"redaction", VideoEditEffectKind::redaction}, {"text", VideoEditEffectKind::text},
                   {"arrow", VideoEditEffectKind::arrow}, {"rectangle", VideoEditEffectKind::rectangle},
                   {"ellipse", VideoEditEffectKind::ellipse}, {"highlight", VideoEditEffectKind::highlight},
                   {"number", VideoEditEffectKind::number}, {"freeze", VideoEditEffectKind::freeze},
                   {"interaction", VideoEditEffectKind::interaction})
VELMORA_ENUM_WORDS(VideoRedactionMode, 3, {"mosaic", VideoRedactionMode::mosaic},
                   {"blur", VideoRedactionMode::blur}, {"solid", VideoRedactionMode::solid})
VELMORA_ENUM_WORDS(InteractionClickStyleDTO, 3, {"ring", InteractionClickStyleDTO::ring},
                   {"pulse", InteractionClickStyleDTO::pulse}, {"dot", InteractionClickStyleDTO::dot})
VELMORA_ENUM_WORDS(InteractionDwellStyleDTO, 2, {"halo", InteractionDwellStyleDTO::halo},
                   {"spotlight", InteractionDwellStyleDTO::spotlight})
VELMORA_ENUM_WORDS(InteractionShortcutStyleDTO, 3, {"dark", InteractionShortcutStyleDTO::dark},
                   {"light", InteractionShortcutStyleDTO::light}, {"minimal", InteractionShortcutStyleDTO::minimal})
VELMORA_ENUM_WORDS(RecordingCodec, 2, {"h264", RecordingCodec::h264}, {"hevc", RecordingCodec::hevc})

#undef VELMORA_ENUM_WORDS

template <class E>
constexpr std::string_view text_of(E value) {
  // A linear search is enough for tables of at most ten entries, and it does not depend on the
  // order of the pairs or on the enumerators' numeric values.
  for (const auto& [word, e] : EnumWords<E>::table) {
    if (e == value) return word;
  }
  // Reached only by a value that has no pair in the table. The empty view then becomes an empty
  // JSON string in enum_json.
  return {};
}

// Only a JSON string naming a listed value reads; null and every other type fail.
template <class E>
core::json::Result<E> read_enum(const core::json::Json& value, std::string_view path) {
  using core::json::JsonErrorCode;
  // Null gets its own error code, so a caller can tell a member set to null from one of the wrong
  // type, such as a number.
  if (!value.is_string())
    return core::json::fail(value.is_null() ? JsonErrorCode::null_member : JsonErrorCode::wrong_type, path);
  // The type check above has to come first, since this takes a reference to the stored string and
  // needs value to hold one.
  const auto& text = value.get_ref<const std::string&>();
  for (const auto& [word, e] : EnumWords<E>::table) {
    if (word == text) return e;
  }
  // A string in the wrong case ends here: "H264" equals neither "h264" nor "hevc", so it gives
  // invalid_value and not wrong_type.
  return core::json::fail(JsonErrorCode::invalid_value, path);
}

// An absent member fails here with missing_member; a null one goes on to read_enum and fails with
// null_member.
template <class E>
core::json::Result<E> required_enum(const core::json::Fields& fields, std::string_view key) {
  const core::json::Json* member = fields.find(key);
  if (member == nullptr) return core::json::fail(core::json::JsonErrorCode::missing_member, fields.member_path(key));
  return read_enum<E>(*member, fields.member_path(key));
}

// Absent and null both read as no value. A member that is present but wrong still fails, so a
// misspelt word is reported and not silently dropped.
template <class E>
core::json::Result<std::optional<E>> optional_enum(const core::json::Fields& fields, std::string_view key) {
  const core::json::Json* member = fields.find(key);
  if (member == nullptr || member->is_null()) return std::optional<E>{};
  auto e = read_enum<E>(*member, fields.member_path(key));
  // The error is wrapped again because the two Result types differ: one holds E, the other an
  // optional of E.
  if (!e) return std::unexpected(e.error());
  return std::optional<E>{*e};
}

// Reads all elements or none: the first bad one fails the whole list. An empty array gives an
// empty list, and order and duplicates are kept as they stand.
template <class E>
core::json::Result<std::vector<E>> required_enum_list(const core::json::Fields& fields, std::string_view key) {
  const core::json::Json* member = fields.find(key);
  // Kept as a string because each element's path is built from it.
  const std::string path = fields.member_path(key);
  if (member == nullptr) return core::json::fail(core::json::JsonErrorCode::missing_member, path);
  if (member->is_null()) return core::json::fail(core::json::JsonErrorCode::null_member, path);
  if (!member->is_array()) return core::json::fail(core::json::JsonErrorCode::not_an_array, path);
  std::vector<E> out;
  out.reserve(member->size());
  for (std::size_t i = 0; i < member->size(); ++i) {
    // The index becomes part of the path, so an error in the third element points at index 2 and
    // not just at the list.
    auto e = read_enum<E>((*member)[i], core::json::path_join(path, i));
    if (!e) return std::unexpected(e.error());
    out.push_back(*e);
  }
  return out;
}

// The word is copied into a std::string so that the JSON value holds its own text.
template <class E>
core::json::Json enum_json(E value) {
  return core::json::Json(std::string(text_of(value)));
}

}  // namespace velmora::native::video_edit_models
