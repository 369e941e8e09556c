#pragma once
// The `origin` argument of the drag commands (history items, a screenshot
// result, the application's own drag): where in the calling web view a drag
// starts, in the page's client coordinates. The drag routine checks the rule
// again before it begins. Only the ratios x / width and y / height are used, so
// neither side converts to screen pixels.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/json.h"

namespace velmora::shell::current_application {

struct ApplicationDragOrigin {
  std::uint32_t schema_version = 0;
  double x = 0;
  double y = 0;
  double viewport_width = 0;
  double viewport_height = 0;

  // Exactly the five keys (another key refuses), or an array of the five
  // values in order. Reading checks types only; usability is `is_usable`.
  static core::json::Result<ApplicationDragOrigin> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const ApplicationDragOrigin&) const = default;
};

// The drag origin rule: version 1, finite members, a viewport of 1..16384 on
// each axis, and the point inside it (edges included).
bool is_usable(const ApplicationDragOrigin& origin);

// Reads the member `origin` of a command's arguments. Failure is the shell's
// argument error text naming the command and the argument.
std::expected<ApplicationDragOrigin, std::string> read_origin_argument(const core::json::Json& args,
                                                                       std::string_view command);

}  // namespace velmora::shell::current_application
