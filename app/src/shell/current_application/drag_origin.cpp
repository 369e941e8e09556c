/*
 * Reads the press point sent by the page and judges whether a drag may start from it. Parsing
 * settles the shape and the number types; the separate usability rule then checks version,
 * finiteness and bounds. A caller must apply both, because an origin that parsed can still hold a
 * zero viewport.
 */
#include "shell/current_application/drag_origin.h"

#include <cmath>

#include "bridge/parameters.h"
#include "core/try.h"

namespace velmora::shell::current_application {

using core::json::Json;
using core::json::JsonErrorCode;

namespace {
constexpr double kMaxViewport = 16384;
}

core::json::Result<ApplicationDragOrigin> ApplicationDragOrigin::from_json(const Json& value, std::string_view path) {
  static constexpr std::string_view kDeclared[] = {"schemaVersion", "x", "y", "viewportWidth", "viewportHeight"};
  // The positional form has no keys to check, so its length is compared up front and a short or
  // long array is refused.
  if (value.is_array() && value.size() != std::size(kDeclared)) {
    return core::json::fail(JsonErrorCode::invalid_value, path);
  }
  auto fields = VELMORA_TRY(core::json::Fields::object_or_array(value, path, kDeclared));
  VELMORA_TRY_VOID(fields.only(kDeclared));
  ApplicationDragOrigin origin;
  origin.schema_version = VELMORA_TRY(fields.required<std::uint32_t>("schemaVersion"));
  origin.x = VELMORA_TRY(fields.required<double>("x"));
  origin.y = VELMORA_TRY(fields.required<double>("y"));
  origin.viewport_width = VELMORA_TRY(fields.required<double>("viewportWidth"));
  origin.viewport_height = VELMORA_TRY(fields.required<double>("viewportHeight"));
  return origin;
}

bool is_usable(const ApplicationDragOrigin& o) {
  if (o.schema_version != 1) return false;
  if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.viewport_width) ||
      !std::isfinite(o.viewport_height)) {
    return false;
  }
  // The lower bound of 1 keeps later divisions by the viewport away from zero.
  auto viewport_ok = [](double side) { return side >= 1 && side <= kMaxViewport; };
  if (!viewport_ok(o.viewport_width) || !viewport_ok(o.viewport_height)) return false;
  // Both edges count: in a viewport 800 wide, x may be 0 or 800, but not 800.5.
  return o.x >= 0 && o.x <= o.viewport_width && o.y >= 0 && o.y <= o.viewport_height;
}

std::expected<ApplicationDragOrigin, std::string> read_origin_argument(const Json& args, std::string_view command) {
  // A missing member, or arguments that are not an object, go through the same read as a given
  // value, so one path builds the error text.
  static const Json kAbsent;
  const Json* value = &kAbsent;
  if (args.is_object()) {
    auto it = args.find("origin");
    if (it != args.end()) value = &*it;
  }
  auto origin = core::json::read<ApplicationDragOrigin>(*value, "origin");
  if (!origin) return std::unexpected(bridge::invalid_args_text("origin", command, origin.error().message()));
  return *origin;
}

}  // namespace velmora::shell::current_application
