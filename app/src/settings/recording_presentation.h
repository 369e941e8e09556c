#pragma once
// How the cursor and the camera are presented in a recording. The recording data
// model reads and writes the same record; both use this one reader.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "settings/record_reader.h"

namespace velmora::settings {

struct RecordingCameraPlacement {
  std::uint16_t x = 0;
  std::uint16_t y = 0;

  static Result<RecordingCameraPlacement> from_json(const Json& value, std::string_view path);
  Json to_json() const;
  bool operator==(const RecordingCameraPlacement&) const = default;
};

enum class RecordingCursorStyle { system, light, dark };
inline constexpr std::array<std::string_view, 3> kRecordingCursorStyleWords{"system", "light", "dark"};

struct RecordingPresentation {
  std::optional<RecordingCameraPlacement> camera_placement;
  RecordingCursorStyle cursor_style = RecordingCursorStyle::system;
  std::uint16_t cursor_scale = 100;
  bool camera_border = false;

  static Result<RecordingPresentation> from_json(const Json& value, std::string_view path);
  // Reads JSON text (the strict parser refuses repeated keys).
  static Result<RecordingPresentation> from_json_text(std::string_view text);
  Json to_json() const;
  bool operator==(const RecordingPresentation&) const = default;
};

}  // namespace velmora::settings
