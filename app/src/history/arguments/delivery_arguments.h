#pragma once
// Argument records of the history and result-delivery commands.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/word_arguments.h"
#include "core/json.h"
#include "shell/current_application/drag_origin.h"

namespace velmora::history::arguments {

struct HistoryKind {
  enum Value { screenshot, recording, video_export } value;
  static constexpr std::array<std::string_view, 3> kWords = {"screenshot", "recording", "videoExport"};
  bool operator==(const HistoryKind&) const = default;
};

struct HistoryCursor {
  std::int64_t created_at_ms = 0;
  std::string id;

  static core::json::Result<HistoryCursor> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const HistoryCursor&) const = default;
};

// One page request of the history list. Only the JSON types are checked here;
// the ranges (limit, search length, time order, cursor form) are the query's.
struct HistoryQuery {
  std::optional<std::string> search;
  std::optional<HistoryKind> kind;
  bool favorites_only = false;
  std::optional<std::int64_t> created_from_ms;
  std::optional<std::int64_t> created_before_ms;
  std::optional<HistoryCursor> after;
  std::uint32_t limit = 0;

  static core::json::Result<HistoryQuery> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const HistoryQuery&) const = default;
};

struct HistoryDeleteRequest {
  std::string id;
  bool delete_file = false;

  static core::json::Result<HistoryDeleteRequest> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const HistoryDeleteRequest&) const = default;
};

// File-manager tags and comment of a history item's file. Values are the body's
// to check.
struct FinderMetadata {
  std::uint32_t schema_version = 0;
  std::vector<std::string> tags;
  std::string comment;

  static core::json::Result<FinderMetadata> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const FinderMetadata&) const = default;
};

// The pointer-down point and the web view's inner size, in CSS pixels.
using ApplicationDragOrigin = shell::current_application::ApplicationDragOrigin;

struct HdrFormat {
  enum Value { png, jpeg, heic } value;
  static constexpr std::array<std::string_view, 3> kWords = {"png", "jpeg", "heic"};
  bool operator==(const HdrFormat&) const = default;
};

// A rectangle of the web view, in points.
struct PreviewRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  static core::json::Result<PreviewRect> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const PreviewRect&) const = default;
};

}  // namespace velmora::history::arguments
