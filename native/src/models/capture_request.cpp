/*
 * Reads and writes capture requests and turns one into a checked capture plan. The check finds the
 * named display, moves the requested rectangle into that display's own coordinates, and snap
 * widens it to whole pixels, giving both the source rectangle and the output size. A second check
 * compares a window request with the live window and uses none of the first one's results. Both
 * work only on the values passed in and report failures as CaptureRequestError.
 */
#include "models/capture_request.h"

#include <array>
#include <cmath>

#include "core/try.h"
#include "models/capture_geometry.h"
#include "models/media_path.h"
#include "models/text_equality.h"

namespace velmora::native::models {

using core::json::Fields;
using core::json::JsonErrorCode;

namespace {

// The position of a word is the value of its CaptureKind, used for both writing and reading, so
// the two orders must stay the same.
constexpr std::array<std::string_view, 3> kKindWords = {"region", "window", "display"};
// Slack in points for rounding when edges are added up: in doubles 0.1 + 0.2 is slightly above
// 0.3, and a region flush with the display edge must still pass.
constexpr double kRegionTolerance = 0.000001;
constexpr double kWindowTolerance = 0.5;
// 2^63: the first value a signed 64-bit pixel count cannot hold.
constexpr double kPixelLimit = 9223372036854775808.0;

// Changes only the bytes A to Z, so the result does not depend on the locale and the bytes of
// other UTF-8 characters stay as they are.
std::string lowercase_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Compares whole components: "/a/../b.png" is caught, while "/a/..b.png" is not.
bool has_dot_dot_component(std::string_view path) {
  std::size_t start = 0;
  // The bound includes size() so that the empty piece after a final slash is visited too; the step
  // past the end then stops the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// The extension of the last component: the text after its last dot, none for a
// name that has no dot or only a leading one (".png" is a hidden file).
std::string_view extension_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is taken as the
  // name.
  std::string_view name = path.substr(path.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// The extension is matched without regard to case: "/shots/A.PNG" passes, "/shots/a.jpg" and
// "/shots/.png" do not.
bool valid_output_path(std::string_view path) {
  return models::is_absolute_path(path) && lowercase_ascii(extension_of(path)) == "png" &&
         !has_dot_dot_component(path);
}

// The limit itself counts as within; a NaN on either side makes the comparison false.
bool within(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// A pixel edge as a 64-bit count, or none when it does not fit.
std::optional<std::int64_t> pixel_edge(double value) {
  // The limits are uneven because -2^63 fits and 2^63 does not. The test must come before the
  // cast, which is undefined for a value out of range.
  if (!std::isfinite(value) || value >= kPixelLimit || value < -kPixelLimit) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// Start edges round down and end edges round up, so the pixels cover the whole source. With scale
// 2, x 10.25 and width 20.5 give edges 20.5 and 61.5, which become 20 and 62: 42 pixels, or x 10
// and width 21 in points.
std::expected<std::pair<Rect, Size>, protocol::CaptureRequestError> snap(const Rect& source, double scale) {
  auto left = pixel_edge(std::floor(source.x * scale));
  auto top = pixel_edge(std::floor(source.y * scale));
  auto right = pixel_edge(std::ceil((source.x + source.width) * scale));
  auto bottom = pixel_edge(std::ceil((source.y + source.height) * scale));
  std::int64_t width = 0, height = 0;
  // The edges are tested before they are dereferenced. Two edges can each fit while their
  // difference does not, hence the checked subtraction. A scale of zero gives a width of 0 and is
  // refused here, before the divisions below.
  if (!left || !top || !right || !bottom || __builtin_sub_overflow(*right, *left, &width) ||
      __builtin_sub_overflow(*bottom, *top, &height) || width <= 0 || height <= 0)
    return std::unexpected(protocol::CaptureRequestError::invalidGeometry);
  const double l = static_cast<double>(*left), t = static_cast<double>(*top);
  return std::pair{Rect{l / scale, t / scale, static_cast<double>(width) / scale, static_cast<double>(height) / scale},
                   Size{width, height}};
}

}  // namespace

Json NativeCaptureRequest::to_json() const {
  Json j = Json::object();
  j["kind"] = std::string(kKindWords[static_cast<std::size_t>(kind)]);
  j["displayId"] = display_id;
  // The key is left out when there is no window id, instead of being written as null.
  if (window_id) j["windowId"] = *window_id;
  j["rectPoints"] = rect_points.to_json();
  j["outputPath"] = output_path;
  j["excludeParentApplication"] = exclude_parent_application;
  return j;
}

JsonResult<NativeCaptureRequest> NativeCaptureRequest::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  NativeCaptureRequest r;
  std::string kind = VELMORA_TRY(f.required<std::string>("kind"));
  bool known = false;
  for (std::size_t i = 0; i < kKindWords.size(); ++i) {
    if (kKindWords[i] == kind) {
      r.kind = static_cast<CaptureKind>(i);
      known = true;
    }
  }
  // Reported before the other members are read, so a bad kind is the error seen even when more is
  // wrong.
  if (!known) return core::json::fail(JsonErrorCode::invalid_value, f.member_path("kind"));
  r.display_id = VELMORA_TRY(f.required<std::string>("displayId"));
  r.window_id = VELMORA_TRY(f.optional<std::string>("windowId"));
  r.rect_points = VELMORA_TRY(f.required<Rect>("rectPoints"));
  r.output_path = VELMORA_TRY(f.required<std::string>("outputPath"));
  r.exclude_parent_application = VELMORA_TRY(f.with_default<bool>("excludeParentApplication", false));
  return r;
}

bool NativeCaptureRequest::operator==(const NativeCaptureRequest& o) const {
  // Two absent ids are equal and one absent id differs; the texts are compared only once both are
  // known to exist.
  const bool same_window = window_id.has_value() == o.window_id.has_value() &&
                           (!window_id || same_text(*window_id, *o.window_id));
  return kind == o.kind && same_text(display_id, o.display_id) && same_window && rect_points == o.rect_points &&
         same_text(output_path, o.output_path) && exclude_parent_application == o.exclude_parent_application;
}

std::expected<ValidatedCaptureRequest, protocol::CaptureRequestError> validated(const NativeCaptureRequest& request,
                                                                      std::span<const DisplayInfo> displays) {
  const Rect& r = request.rect_points;
  // Comes first because the sums and scaling below need finite numbers.
  if (!is_finite_and_positive(r)) return std::unexpected(protocol::CaptureRequestError::invalidGeometry);
  if (!valid_output_path(request.output_path)) return std::unexpected(protocol::CaptureRequestError::invalidOutputPath);

  // The first display with a matching id is used. The pointer refers into the caller's list, and
  // the result takes a copy.
  const DisplayInfo* display = nullptr;
  for (const DisplayInfo& d : displays) {
    if (same_text(d.id, request.display_id)) {
      display = &d;
      break;
    }
  }
  if (display == nullptr) return std::unexpected(protocol::CaptureRequestError::displayNotFound);
  const Rect& d = display->frame_points;

  Rect source;
  switch (request.kind) {
    case CaptureKind::region:
      // On a display from 0 to 1920, a region at x 1900 may be 20 wide, but one 21 wide ends at
      // 1921 and is refused.
      if (!(d.x - kRegionTolerance <= r.x && d.y - kRegionTolerance <= r.y &&
            r.x + r.width <= d.x + d.width + kRegionTolerance && r.y + r.height <= d.y + d.height + kRegionTolerance))
        return std::unexpected(protocol::CaptureRequestError::regionOutsideDisplay);
      // Moves from desktop to display coordinates: x 2000 on a display that starts at 1920 becomes
      // 80.
      source = Rect{r.x - d.x, r.y - d.y, r.width, r.height};
      break;
    case CaptureKind::window:
      // An empty id counts as missing. A window may reach past its display, so there is no
      // containment test and the source may start below 0.
      if (!request.window_id || request.window_id->empty())
        return std::unexpected(protocol::CaptureRequestError::windowIDRequired);
      source = Rect{r.x - d.x, r.y - d.y, r.width, r.height};
      break;
    case CaptureKind::display:
      // Takes the display's full frame. The requested rectangle is not used, though it still had
      // to pass the first geometry check.
      source = Rect{0, 0, d.width, d.height};
      break;
  }

  auto [snapped, size] = VELMORA_TRY(snap(source, display->scale_factor));
  return ValidatedCaptureRequest{request, *display, snapped, size};
}

std::expected<void, protocol::CaptureRequestError> validate_current_window(const NativeCaptureRequest& request,
                                                                 const std::optional<WindowInfo>& window) {
  if (request.kind != CaptureKind::window) return {};
  const auto changed = std::unexpected(protocol::CaptureRequestError::windowChanged);
  // No live window, or a request without an id, counts as a change.
  if (!window || !request.window_id) return changed;
  if (!same_text(window->id, *request.window_id)) return changed;
  if (!same_text(window->display_id, request.display_id) || !window->is_on_screen) return changed;
  if (!is_eligible_window(window->layer, window->frame_points)) return changed;
  const Rect& live = window->frame_points;
  const Rect& asked = request.rect_points;
  // Each value is compared separately: a window asked for at x 100 still passes at 100.5 but not
  // at 101.
  if (!within(live.x, asked.x, kWindowTolerance) || !within(live.y, asked.y, kWindowTolerance) ||
      !within(live.width, asked.width, kWindowTolerance) || !within(live.height, asked.height, kWindowTolerance))
    return changed;
  return {};
}

}  // namespace velmora::native::models
