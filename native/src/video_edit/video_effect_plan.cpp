/*
 * Answers what the effects list means at one output instant. Spans include their start and exclude
 * their end throughout, so effects that meet at a boundary never overlap. active_effects gives the
 * drawing order, while freeze_source_time searches the full list itself and lets the last match
 * win.
 */
#include "video_edit/video_effect_plan.h"

#include <algorithm>
#include <cmath>

namespace velmora::native::video_edit {
namespace {

using models::VideoEditEffectKind;

// Lower ranks come first and so end up underneath. Rectangles and ellipses share a rank, which
// leaves their order to the list.
int layer_rank(VideoEditEffectKind kind) {
  switch (kind) {
    case VideoEditEffectKind::freeze: return 0;
    case VideoEditEffectKind::zoom: return 1;
    case VideoEditEffectKind::redaction: return 2;
    case VideoEditEffectKind::highlight: return 3;
    case VideoEditEffectKind::rectangle:
    case VideoEditEffectKind::ellipse: return 4;
    case VideoEditEffectKind::arrow: return 5;
    case VideoEditEffectKind::text: return 6;
    case VideoEditEffectKind::number: return 7;
    case VideoEditEffectKind::interaction: return 8;
  }
  return 8;
}

double smoothstep_of(double v) {
  if (!(v > 0)) v = 0;  // also NaN
  if (v > 1) v = 1;
  return v * v * (3 - 2 * v);
}

}  // namespace

bool in_force(const models::VideoEditEffectDTO& effect, std::int64_t t) {
  return effect.start_ms() <= t && t < effect.end_ms();
}

std::vector<const models::VideoEditEffectDTO*> active_effects(std::span<const models::VideoEditEffectDTO> effects,
                                                              std::int64_t t) {
  std::vector<const models::VideoEditEffectDTO*> kept;
  for (const auto& effect : effects) {
    if (const auto* text = effect.as<models::TextVideoEffectDTO>(); text && text->visible == false) continue;
    if (in_force(effect, t)) kept.push_back(&effect);
  }
  // Stable, so effects of one rank keep their list order.
  std::stable_sort(kept.begin(), kept.end(), [](const auto* a, const auto* b) {
    return layer_rank(a->kind()) < layer_rank(b->kind());
  });
  return kept;
}

double zoom_scale(const models::ZoomVideoEffectDTO& zoom, std::int64_t t) {
  const std::int64_t s = zoom.start_ms, e = zoom.end_ms;
  if (t < s || t >= e) return 1.0;
  // The check above leaves a length of at least 1 ms, so the ramp is never zero. For a zoom to
  // scale 2 from 1000 to 1400 the ramp is 200; at 1100 the two sides give 0.5 and 1, and the
  // smaller makes the scale 1.5.
  const double ramp = std::min(0.5 * static_cast<double>(e - s), 250.0);
  const double a = static_cast<double>(t - s) / ramp;
  const double b = static_cast<double>(e - t) / ramp;
  return (zoom.scale - 1) * std::min(smoothstep_of(a), smoothstep_of(b)) + 1;
}

std::optional<std::int64_t> freeze_source_time(std::span<const models::VideoEditEffectDTO> effects, std::int64_t t) {
  // Walking backwards makes the later listed freeze win where two overlap.
  for (auto it = effects.rbegin(); it != effects.rend(); ++it) {
    const auto* freeze = it->as<models::FreezeVideoEffectDTO>();
    if (freeze && freeze->start_ms <= t && t < freeze->end_ms) return freeze->source_time_ms;
  }
  return std::nullopt;
}

}  // namespace velmora::native::video_edit
