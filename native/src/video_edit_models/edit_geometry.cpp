/*
 * Converts points, rectangles and crops to and from JSON objects of plain numbers. The rectangle
 * and the crop stay separate types but share read_rect and rect_json, which rely on both having
 * the same four field names. A read returns the first error it meets, so a partly filled value
 * does not reach the caller.
 */
#include "video_edit_models/edit_geometry.h"

#include "core/try.h"

namespace velmora::native::video_edit_models {

using core::json::Fields;
using core::json::Json;
using core::json::Result;

Result<NormalizedVideoPointDTO> NormalizedVideoPointDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  NormalizedVideoPointDTO p;
  p.x = VELMORA_TRY(f.required<double>("x"));
  p.y = VELMORA_TRY(f.required<double>("y"));
  return p;
}

Json NormalizedVideoPointDTO::to_json() const { return Json{{"x", x}, {"y", y}}; }

namespace {

// R must be default-constructible with double members x, y, width and height. Negative or
// oversized numbers pass through unchanged.
template <class R>
Result<R> read_rect(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  R r;
  r.x = VELMORA_TRY(f.required<double>("x"));
  r.y = VELMORA_TRY(f.required<double>("y"));
  r.width = VELMORA_TRY(f.required<double>("width"));
  r.height = VELMORA_TRY(f.required<double>("height"));
  return r;
}

// These keys have to match the ones in read_rect, or a written rectangle would not read back.
template <class R>
Json rect_json(const R& r) {
  return Json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

}  // namespace

Result<NormalizedVideoRectDTO> NormalizedVideoRectDTO::from_json(const Json& value, std::string_view path) {
  return read_rect<NormalizedVideoRectDTO>(value, path);
}

Json NormalizedVideoRectDTO::to_json() const { return rect_json(*this); }

Result<NormalizedVideoCropDTO> NormalizedVideoCropDTO::from_json(const Json& value, std::string_view path) {
  return read_rect<NormalizedVideoCropDTO>(value, path);
}

Json NormalizedVideoCropDTO::to_json() const { return rect_json(*this); }

}  // namespace velmora::native::video_edit_models
