#pragma once
// The capture model records that cross to the main application, with one JSON
// form in both programs. Every member is always written, never null; keys come
// in declaration order here and the reply writer sorts them.
//
// Frames are in points of the one global desktop space (x right, y down);
// members named "Pixels" and a display's pixel size are device pixels.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velmora::native::models {

using core::json::Json;
template <class T>
using JsonResult = core::json::Result<T>;

struct Size {
  std::int64_t width = 0;
  std::int64_t height = 0;

  Json to_json() const;
  static JsonResult<Size> from_json(const Json& value, std::string_view path);
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  Json to_json() const;
  static JsonResult<Rect> from_json(const Json& value, std::string_view path);
  // Numeric equality: 0 equals -0, a NaN equals nothing.
  bool operator==(const Rect&) const = default;
};

struct DisplayInfo {
  std::string id;
  Rect frame_points;
  double scale_factor = 1;
  Size pixel_size;
  bool is_primary = false;

  Json to_json() const;
  static JsonResult<DisplayInfo> from_json(const Json& value, std::string_view path);
  bool operator==(const DisplayInfo& other) const;
};

struct WindowInfo {
  std::string id;
  std::string display_id;
  std::int32_t owner_pid = 0;
  std::string owner_name;
  std::string title;
  Rect frame_points;
  std::int64_t layer = 0;
  std::int64_t z_index = 0;
  bool is_on_screen = false;

  Json to_json() const;
  static JsonResult<WindowInfo> from_json(const Json& value, std::string_view path);
  bool operator==(const WindowInfo& other) const;
};

enum class UiElementKind { menuBar, menuBarItem, webElement };

struct UiElementInfo {
  std::string id;
  std::string display_id;
  std::string label;
  UiElementKind kind = UiElementKind::menuBar;
  Rect frame_points;
  std::int64_t z_index = 0;

  Json to_json() const;
  static JsonResult<UiElementInfo> from_json(const Json& value, std::string_view path);
  bool operator==(const UiElementInfo& other) const;
};

enum class PermissionStatus { granted, denied, notDetermined, restricted };

std::string_view word(PermissionStatus status);
std::string_view word(UiElementKind kind);

struct PermissionPayload {
  PermissionStatus permission = PermissionStatus::notDetermined;

  Json to_json() const;
  static JsonResult<PermissionPayload> from_json(const Json& value, std::string_view path);
  bool operator==(const PermissionPayload&) const = default;
};

struct CaptureContextPayload {
  PermissionStatus permission = PermissionStatus::granted;
  std::vector<DisplayInfo> displays;
  std::vector<WindowInfo> windows;
  std::vector<UiElementInfo> ui_elements;

  Json to_json() const;
  static JsonResult<CaptureContextPayload> from_json(const Json& value, std::string_view path);
  bool operator==(const CaptureContextPayload&) const = default;
};

struct CapturedImagePayload {
  std::string path;
  std::int64_t width_pixels = 0;
  std::int64_t height_pixels = 0;
  double scale_factor = 1;

  Json to_json() const;
  static JsonResult<CapturedImagePayload> from_json(const Json& value, std::string_view path);
  bool operator==(const CapturedImagePayload& other) const;
};

struct OperationPayload {
  bool completed = false;

  Json to_json() const;
  static JsonResult<OperationPayload> from_json(const Json& value, std::string_view path);
  bool operator==(const OperationPayload&) const = default;
};

}  // namespace velmora::native::models
