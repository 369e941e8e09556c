#pragma once
// The timing questions the frame renderer asks of a project's effects at one
// output instant: which are in force and in which layer order, how far a zoom
// magnifies, and which source frame a freeze holds. Pure functions over the
// caller's list; safe from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "video_edit_models/edit_effect.h"

namespace velmora::native::video_edit {

namespace models = video_edit_models;

// An effect is in force from its start (inclusive) to its end (exclusive).
bool in_force(const models::VideoEditEffectDTO& effect, std::int64_t t);

// The effects in force at t, by layer (freeze, zoom, redaction, highlight,
// shapes, arrow, text, number, interaction) and then by list position. A text
// whose `visible` is false is left out. The pointers are into `effects`.
std::vector<const models::VideoEditEffectDTO*> active_effects(std::span<const models::VideoEditEffectDTO> effects,
                                                              std::int64_t t);

// 1 outside the zoom; eases in over the ramp (half the length, at most 250 ms),
// holds the zoom's scale and eases out again.
double zoom_scale(const models::ZoomVideoEffectDTO& zoom, std::int64_t t);

// The source time of the last listed freeze in force at t.
std::optional<std::int64_t> freeze_source_time(std::span<const models::VideoEditEffectDTO> effects, std::int64_t t);

}  // namespace velmora::native::video_edit
