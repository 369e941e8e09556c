#pragma once
// Argument records of the capture, capture-tool and screenshot-result commands.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/word_arguments.h"
#include "core/json.h"

namespace velmora::capture::arguments {

// A rectangle in logical points.
struct RectPoints {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  // `strict` refuses members other than the four.
  static core::json::Result<RectPoints> read(const core::json::Json& value, std::string_view path, bool strict);
  static core::json::Result<RectPoints> from_json(const core::json::Json& value, std::string_view path) {
    return read(value, path, false);
  }
  core::json::Json to_json() const;
  bool operator==(const RectPoints&) const = default;
};

struct PointPoints {
  double x = 0;
  double y = 0;

  static core::json::Result<PointPoints> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const PointPoints&) const = default;
};

struct CaptureKind {
  enum Value { display, window, region } value;
  static constexpr std::array<std::string_view, 3> kWords = {"display", "window", "region"};
  bool operator==(const CaptureKind&) const = default;
};

// The capture target. Members it does not define are ignored; the bridge passes
// it on unchanged.
struct CaptureRequest {
  CaptureKind kind{CaptureKind::display};
  std::string display_id;
  std::optional<std::string> window_id;  // window targets only
  RectPoints rect_points;

  static core::json::Result<CaptureRequest> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const CaptureRequest&) const = default;
};

// The drag of an element selection; unknown members are refused.
struct DragRequest {
  std::uint32_t schema_version = 0;
  std::string capture_session_id;
  std::string display_id;
  PointPoints anchor;
  PointPoints point;

  static core::json::Result<DragRequest> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const DragRequest&) const = default;
};

// The editor's clickable areas, normalised to its window; unknown members are
// refused.
struct EditorHitRegions {
  std::uint32_t version = 0;
  std::uint64_t revision = 0;
  std::vector<RectPoints> regions;

  static core::json::Result<EditorHitRegions> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const EditorHitRegions&) const = default;
};

struct ScrollDirection {
  enum Value { up, down } value;
  static constexpr std::array<std::string_view, 2> kWords = {"up", "down"};
  bool operator==(const ScrollDirection&) const = default;
};

struct TextLineBreaks {
  enum Value { preserve, join } value;
  static constexpr std::array<std::string_view, 2> kWords = {"preserve", "join"};
  bool operator==(const TextLineBreaks&) const = default;
};

}  // namespace velmora::capture::arguments
