/*
 * Defines the fixed choices a video edit project can hold and pairs each choice with the word that
 * stands for it in JSON. An enumeration and its table are separate declarations, so a new choice
 * has to be added to both, at the same place, and the entry count in the table's type raised with
 * it. The tables are constexpr and inline, so the files that include them share one definition
 * without start-up work.
 */
#pragma once
// The enumerations of the video edit project and their JSON words. Each table is
// in the order of the values, which is also the order of the words in messages.

#include "core/json_words.h"
#include "recording/types/settings.h"

namespace velmora::editor::types {

using recording::types::kCodecWords;
using recording::types::RecordingCodec;

// Project validation lets each role appear on one track only, and accepts mixed only when it is
// the sole track.
enum class AudioRole { system, microphone, mixed };
enum class VideoCameraShape { rounded, circle, rectangle };
enum class VideoLayerAnchor { content, canvas };
enum class VideoCanvasPreset { original, landscape16x9, portrait9x16, square, portrait4x5, custom };
enum class VideoCanvasContentMode { fit, fill, manual };
enum class VideoCanvasBackgroundKind { solid, gradient, blur };
// The names here differ from their JSON words: vertical_video is written "verticalVideo" and
// square_social "squareSocial". The word in the table, not the C++ name, is what belongs in JSON.
enum class VideoSafeArea { none, vertical_video, square_social };
// Shares the words "blur" and "solid" with the canvas backgrounds. The tables are typed by
// enumeration, so the same word gives a different value depending on which table is used.
enum class RedactionMode { mosaic, blur, solid };
enum class InteractionClickStyle { ring, pulse, dot };
enum class InteractionDwellStyle { halo, spotlight };
enum class InteractionShortcutStyle { dark, light, minimal };

using core::json::Words;

// The count in the type is the number of entries: three roles, three rows.
inline constexpr Words<AudioRole, 3> kAudioRoleWords{{
    {"system", AudioRole::system},
    {"microphone", AudioRole::microphone},
    {"mixed", AudioRole::mixed},
}};
inline constexpr Words<VideoCameraShape, 3> kCameraShapeWords{{
    {"rounded", VideoCameraShape::rounded},
    {"circle", VideoCameraShape::circle},
    {"rectangle", VideoCameraShape::rectangle},
}};
inline constexpr Words<VideoLayerAnchor, 2> kLayerAnchorWords{{
    {"content", VideoLayerAnchor::content},
    {"canvas", VideoLayerAnchor::canvas},
}};
// Words such as "landscape16x9" are part of the stored form, so changing one would stop existing
// text from matching its value.
inline constexpr Words<VideoCanvasPreset, 6> kCanvasPresetWords{{
    {"original", VideoCanvasPreset::original},
    {"landscape16x9", VideoCanvasPreset::landscape16x9},
    {"portrait9x16", VideoCanvasPreset::portrait9x16},
    {"square", VideoCanvasPreset::square},
    {"portrait4x5", VideoCanvasPreset::portrait4x5},
    {"custom", VideoCanvasPreset::custom},
}};
inline constexpr Words<VideoCanvasContentMode, 3> kContentModeWords{{
    {"fit", VideoCanvasContentMode::fit},
    {"fill", VideoCanvasContentMode::fill},
    {"manual", VideoCanvasContentMode::manual},
}};
inline constexpr Words<VideoCanvasBackgroundKind, 3> kBackgroundKindWords{{
    {"solid", VideoCanvasBackgroundKind::solid},
    {"gradient", VideoCanvasBackgroundKind::gradient},
    {"blur", VideoCanvasBackgroundKind::blur},
}};
inline constexpr Words<VideoSafeArea, 3> kSafeAreaWords{{
    {"none", VideoSafeArea::none},
    {"verticalVideo", VideoSafeArea::vertical_video},
    {"squareSocial", VideoSafeArea::square_social},
}};
inline constexpr Words<RedactionMode, 3> kRedactionModeWords{{
    {"mosaic", RedactionMode::mosaic},
    {"blur", RedactionMode::blur},
    {"solid", RedactionMode::solid},
}};
inline constexpr Words<InteractionClickStyle, 3> kClickStyleWords{{
    {"ring", InteractionClickStyle::ring},
    {"pulse", InteractionClickStyle::pulse},
    {"dot", InteractionClickStyle::dot},
}};
inline constexpr Words<InteractionDwellStyle, 2> kDwellStyleWords{{
    {"halo", InteractionDwellStyle::halo},
    {"spotlight", InteractionDwellStyle::spotlight},
}};
inline constexpr Words<InteractionShortcutStyle, 3> kShortcutStyleWords{{
    {"dark", InteractionShortcutStyle::dark},
    {"light", InteractionShortcutStyle::light},
    {"minimal", InteractionShortcutStyle::minimal},
}};

}  // namespace velmora::editor::types
