/*
 * Decides whether a capture command may go ahead by comparing what the caller names with the
 * displays, windows and label it is given. One check looks up the requested display or window and
 * compares rectangles. The other takes the label apart at fixed offsets and compares its session
 * id and, when asked, its display part. No state is kept, and each check answers all its refusals
 * with one fixed error.
 */
#include "capture/session/capture_checks.h"

#include <algorithm>
#include <cmath>

#include "core/uuid.h"

namespace velmora::capture::session {

namespace {

using bridge::CommandError;
using bridge::PublicErrorCode;
using platform::types::CaptureKind;
using platform::types::Rect;

constexpr std::string_view kLabelPrefix = "capture-";
constexpr std::size_t kUuidLength = 36;
// Offset of the second dash: 8 bytes of prefix plus 36 of UUID, so the display part starts at 45.
constexpr std::size_t kSeparatorAt = kLabelPrefix.size() + kUuidLength;  // 44

std::unexpected<CommandError> target_changed() {
  return std::unexpected(
      CommandError(PublicErrorCode::invalid_target, "The selected capture target changed. Select it again.", true));
}

std::unexpected<CommandError> not_the_owner() {
  return std::unexpected(CommandError(PublicErrorCode::invalid_target,
                                      "The frozen capture session does not belong to this editor.", false));
}

// A NaN on either side makes the comparison false, so it never matches.
bool near(double a, double b) { return std::fabs(a - b) <= kTargetTolerance; }

bool same_frame(const Rect& a, const Rect& b) {
  return near(a.x, b.x) && near(a.y, b.y) && near(a.width, b.width) && near(a.height, b.height);
}

bool region_inside(const Rect& r, const Rect& display) {
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) return false;
  // Zero and negative sizes must be refused here, because the edge comparisons below would let
  // them through.
  if (!(r.width > 0) || !(r.height > 0)) return false;
  // On a display at x 0 and 1440 wide, a region at x 1000 may be 440 wide; 441 ends past the right
  // edge and is refused.
  return r.x >= display.x - kTargetTolerance && r.y >= display.y - kTargetTolerance &&
         display.x + display.width + kTargetTolerance >= r.x + r.width &&
         display.y + display.height + kTargetTolerance >= r.y + r.height;
}

}  // namespace

std::expected<void, CommandError> validate_capture_request(const platform::types::CaptureRequest& request,
                                                          const platform::types::CaptureContextPayload& context) {
  auto display = std::find_if(context.displays.begin(), context.displays.end(),
                              [&](const auto& d) { return d.id == request.display_id; });
  if (display == context.displays.end()) return target_changed();
  switch (request.kind) {
    case CaptureKind::region:
      if (request.window_id || !region_inside(request.rect_points, display->frame_points)) return target_changed();
      return {};
    case CaptureKind::window: {
      if (!request.window_id) return target_changed();
      // The id alone is not enough: a window now on another display, off screen or no longer a
      // candidate is refused even if its frame is unchanged.
      auto window = std::find_if(context.windows.begin(), context.windows.end(), [&](const auto& w) {
        return w.id == *request.window_id && w.display_id == request.display_id && w.is_on_screen &&
               w.is_capture_candidate();
      });
      if (window == context.windows.end() || !same_frame(request.rect_points, window->frame_points)) {
        return target_changed();
      }
      return {};
    }
    case CaptureKind::display:
      if (request.window_id || !same_frame(request.rect_points, display->frame_points)) return target_changed();
      return {};
  }
  // Reached when the kind holds a value other than the three cases.
  return target_changed();
}

std::expected<void, CommandError> validate_frozen_capture_owner(std::string_view label,
                                                               std::string_view capture_session_id,
                                                               std::optional<std::string_view> display_id) {
  // The length test stays first because it makes reading index 44 valid.
  if (label.size() < kSeparatorAt + 1 || !label.starts_with(kLabelPrefix) || label[kSeparatorAt] != '-') {
    return not_the_owner();
  }
  std::string_view labelled = label.substr(kLabelPrefix.size(), kUuidLength);
  if (!core::Uuid::parse_any(labelled)) return not_the_owner();
  // Compared byte for byte, so another spelling of the same UUID is refused.
  if (capture_session_id.size() != kUuidLength || capture_session_id != labelled) return not_the_owner();
  if (display_id && !capture_editor_matches_display(label, *display_id)) return not_the_owner();
  return {};
}

std::optional<std::string> sanitized_display_id(std::string_view display_id) {
  if (display_id.empty() || display_id.size() > 64) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : display_id) {
    // The unsigned byte keeps both nibbles within 0 to 15; a negative char would index outside
    // kHex.
    auto byte = static_cast<unsigned char>(c);
    if (c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      out += c;
    } else {
      // A space is 0x20, so "a b" becomes "a_20b". An underscore is itself escaped, to "_5f", so
      // two different ids cannot give the same text.
      out += '_';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  return out;
}

bool capture_editor_matches_display(std::string_view label, std::string_view display_id) {
  auto sanitized = sanitized_display_id(display_id);
  // Needs one byte more than the owner check, since the display part cannot be empty here.
  if (!sanitized || label.size() < kSeparatorAt + 2 || !label.starts_with(kLabelPrefix) || label[kSeparatorAt] != '-') {
    return false;
  }
  if (!core::Uuid::parse(label.substr(kLabelPrefix.size(), kUuidLength))) return false;
  return label.substr(kSeparatorAt + 1) == *sanitized;
}

}  // namespace velmora::capture::session
