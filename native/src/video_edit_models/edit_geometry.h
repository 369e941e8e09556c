#pragma once
// Points and rectangles in fractions of a frame, origin at the top left. Reading
// takes any number; the ranges belong to project validation.

#include "core/json.h"

namespace velmora::native::video_edit_models {

struct NormalizedVideoPointDTO {
  double x = 0;
  double y = 0;

  static core::json::Result<NormalizedVideoPointDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const NormalizedVideoPointDTO&) const = default;
};

struct NormalizedVideoRectDTO {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  static core::json::Result<NormalizedVideoRectDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const NormalizedVideoRectDTO&) const = default;
};

// The project's crop: a type of its own that reads and checks like a rectangle.
struct NormalizedVideoCropDTO {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  NormalizedVideoRectDTO rect() const { return {x, y, width, height}; }

  static core::json::Result<NormalizedVideoCropDTO> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const NormalizedVideoCropDTO&) const = default;
};

}  // namespace velmora::native::video_edit_models
