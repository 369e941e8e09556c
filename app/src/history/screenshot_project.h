#pragma once
// The screenshot edit project (`edit-project.json`): the JSON document that lets
// a finished screenshot be opened again in the annotation editor with every
// annotation still editable. Annotation objects are held as parsed JSON values;
// `validate_screenshot_project` judges them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/json.h"
#include "history/project_vocabulary.h"

namespace velmora::history::screenshot_project {

using core::json::Json;
using project_vocabulary::BackgroundKind;
using project_vocabulary::BackgroundSpacing;
using project_vocabulary::ColorSpace;
using project_vocabulary::ContentEdge;
using project_vocabulary::ImageFormat;
using project_vocabulary::WindowFrame;

// Bound on the document text, applied before parsing and after writing.
inline constexpr std::size_t kMaxProjectBytes = 4'194'304;

enum class ScreenshotProjectSourceKind { region, window, display };

struct ProjectRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const ProjectRect&) const = default;
};

struct ScreenshotProjectSource {
  ImageFormat format = ImageFormat::png;
  ScreenshotProjectSourceKind kind = ScreenshotProjectSourceKind::region;
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  ColorSpace color_space = ColorSpace::srgb;
  std::vector<ContentEdge> content_edges;
  bool operator==(const ScreenshotProjectSource&) const = default;
};

struct ScreenshotProjectDocument {
  std::uint32_t version = 3;
  ProjectRect crop;
  std::vector<Json> annotations;
  std::optional<std::string> selected_id;
  bool operator==(const ScreenshotProjectDocument&) const = default;
};

struct ScreenshotProjectBackground {
  WindowFrame window_frame = WindowFrame::none;
  BackgroundKind kind = BackgroundKind::original;
  std::string color;
  std::string secondary_color;
  double angle_degrees = 0;
  BackgroundSpacing padding = BackgroundSpacing::none;
  BackgroundSpacing corner_radius = BackgroundSpacing::none;
  bool shadow = false;
  bool operator==(const ScreenshotProjectBackground&) const = default;
};

struct ScreenshotProjectWindowBackground {
  bool remove_background = false;
  bool keep_shadow = false;
  bool operator==(const ScreenshotProjectWindowBackground&) const = default;
};

struct ScreenshotProjectExport {
  ImageFormat format = ImageFormat::png;
  ScreenshotProjectBackground background;
  ScreenshotProjectWindowBackground window_background;
  bool operator==(const ScreenshotProjectExport&) const = default;
};

struct ScreenshotEditProject {
  std::uint32_t schema_version = 2;
  ScreenshotProjectSource source;
  ScreenshotProjectDocument document;
  ScreenshotProjectExport export_settings;
  bool operator==(const ScreenshotEditProject&) const = default;
};

// Reads and validates a document of 1 to 4,194,304 bytes. Unknown and repeated
// keys refuse it, except that inside annotation objects the last repeat wins.
// Gives no reason for a refusal: the caller picks its own error.
std::optional<ScreenshotEditProject> decode_screenshot_project(std::span<const std::byte> text);
std::optional<ScreenshotEditProject> decode_screenshot_project(std::string_view text);

// Validates and writes compact JSON: records in declared order, annotation
// members sorted by key in byte order. Refused when the text would exceed
// 4,194,304 bytes.
std::optional<std::string> encode_screenshot_project(const ScreenshotEditProject& project);

// The yes/no check both operations run.
bool validate_screenshot_project(const ScreenshotEditProject& project);

}  // namespace velmora::history::screenshot_project
