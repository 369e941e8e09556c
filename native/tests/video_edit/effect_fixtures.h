/*
 * Builds edit effect records from a few arguments, so that a drawing test states just the values
 * it is about. The builders are free functions that share no state; each returns a new record by
 * value and moves its string arguments into it. Zoom and freeze take both ends of their time
 * range, while the others end at 1000 ms. Fields that a builder leaves alone keep the record's own
 * defaults.
 */
#pragma once
// Small effect records for the drawing tests.

#include <string>

#include "video_edit_models/edit_effect.h"

namespace velmora::native::video_edit::testing {

namespace m = video_edit_models;

inline m::ZoomVideoEffectDTO zoom(std::string id, std::int64_t start, std::int64_t end, double scale,
                                  m::NormalizedVideoPointDTO center = {0.5, 0.5}, bool follow = false) {
  m::ZoomVideoEffectDTO z;
  // Set only on request: otherwise the field keeps the value the record starts with, not an
  // explicit false.
  if (follow) z.follow_cursor = true;
  z.id = std::move(id);
  z.start_ms = start;
  z.end_ms = end;
  z.center = center;
  z.scale = scale;
  return z;
}

inline m::FreezeVideoEffectDTO freeze(std::string id, std::int64_t start, std::int64_t end, std::int64_t source) {
  m::FreezeVideoEffectDTO f;
  f.id = std::move(id);
  f.start_ms = start;
  f.end_ms = end;
  // A time apart from the range: freeze("f", 0, 10, 5) lasts from 0 to 10 and names source time 5.
  f.source_time_ms = source;
  return f;
}

inline m::TextVideoEffectDTO text(std::string id, m::NormalizedVideoRectDTO rect, std::string words,
                                  std::string color = "#FFFFFF", std::string background = "#000000",
                                  double font_scale = 0.05) {
  m::TextVideoEffectDTO t;
  t.id = std::move(id);
  t.start_ms = 0;
  t.end_ms = 1000;
  t.rect = rect;
  t.text = std::move(words);
  t.color = std::move(color);
  t.background_color = std::move(background);
  t.font_scale = font_scale;
  return t;
}

inline m::ShapeVideoEffectDTO shape(std::string id, m::VideoEditEffectKind kind, m::NormalizedVideoRectDTO rect,
                                    std::string color, std::string fill, double stroke) {
  m::ShapeVideoEffectDTO s;
  // One record type serves several kinds, so the caller must pass the kind; it is stored
  // unchecked.
  s.kind = kind;
  s.id = std::move(id);
  s.end_ms = 1000;
  s.rect = rect;
  s.color = std::move(color);
  s.fill_color = std::move(fill);
  s.stroke_width = stroke;
  return s;
}

inline m::NumberVideoEffectDTO number(std::string id, m::NormalizedVideoPointDTO center, std::int64_t value,
                                      std::string color = "#FF0000") {
  m::NumberVideoEffectDTO n;
  n.id = std::move(id);
  n.end_ms = 1000;
  n.center = center;
  n.value = value;
  n.color = std::move(color);
  return n;
}

inline m::ArrowVideoEffectDTO arrow(std::string id, m::NormalizedVideoPointDTO from, m::NormalizedVideoPointDTO to,
                                    double stroke = 0.01, std::string color = "#00FF00") {
  m::ArrowVideoEffectDTO a;
  a.id = std::move(id);
  a.end_ms = 1000;
  // start and end are the arrow's two points, not times; its times are start_ms, left at its
  // default, and end_ms.
  a.start = from;
  a.end = to;
  a.color = std::move(color);
  a.stroke_width = stroke;
  return a;
}

inline m::HighlightVideoEffectDTO highlight(std::string id, m::NormalizedVideoRectDTO rect, std::string color,
                                            double opacity) {
  m::HighlightVideoEffectDTO h;
  h.id = std::move(id);
  h.end_ms = 1000;
  h.rect = rect;
  h.color = std::move(color);
  h.opacity = opacity;
  return h;
}

}  // namespace velmora::native::video_edit::testing
