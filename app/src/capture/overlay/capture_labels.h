#pragma once
// The names of capture overlay windows and the routes their pages load: the
// window label `capture-<session>-<display>`, the sanitised display id inside
// it, the page route with its query, and the window level above the display's
// highest window. Pure functions; each answers nothing when its input is unusable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "capture/recent_region.h"
#include "platform/types.h"

namespace velmora::capture::overlay {

enum class CaptureWorkflow { screenshot = 0, text = 1, recording = 2 };

std::string_view word(CaptureWorkflow workflow);
// `screenshot` and `text` freeze the displays first.
bool freezes(CaptureWorkflow workflow);

inline constexpr std::string_view kCaptureLabelPrefix = "capture-";
inline constexpr std::size_t kMaxDisplayIdBytes = 64;

// 1 to 64 bytes; `-`, ASCII letters and digits pass, every other byte becomes
// `_` and two lower-case hexadecimal digits.
std::optional<std::string> sanitized_display_id(std::string_view display_id);

// Every byte but ASCII letters and digits as %XX (upper case).
std::string percent_encode(std::string_view text);

// "capture-" + the session id (it must parse as a UUID) + "-" + the sanitised id.
std::optional<std::string> overlay_label(std::string_view capture_session_id, std::string_view display_id);

// The session id inside a capture window label: at least 45 bytes, "capture-",
// a UUID in bytes 8..43 and "-" at byte 44.
std::optional<std::string> capture_session_of_label(std::string_view label);

// Whether `label` is exactly the label of some capture session on `display_id`.
bool capture_editor_matches_display(std::string_view label, std::string_view display_id);

// What a repeat request carries to the page: the region to repeat, or why
// there is none.
using RepeatLaunch = std::variant<platform::types::CaptureRequest, capture::recent_region::RepeatIssue>;

// index.html?view=capture&displayId=..&workflow=..&captureSession=..[&launch=repeat&repeatTarget=..|&repeatIssue=..][&freezeFrame=1][&opaque=1]
// The window's freezeFrame follows the workflow unless `force_freeze` (a
// recording over a desktop without compositing draws the still image too);
// `opaque` tells the page its window shows nothing of the screen through it
// (no compositing manager), so whatever it leaves undrawn is not the desktop.
std::optional<std::string> overlay_url(std::string_view display_id, CaptureWorkflow workflow,
                                       std::string_view capture_session_id,
                                       const std::optional<RepeatLaunch>& repeat, bool force_freeze = false,
                                       bool opaque = false);

// Appends the initial display (percent-encoded) to an overlay route.
std::string with_initial_display(std::string route, std::string_view initial_display_id);

// The level that keeps an overlay above every window of its display: 26, or the
// highest layer + 1 where that is above 26 and not one of the reserved levels.
std::int32_t overlay_level(std::int32_t highest_window_layer);

// The largest layer among the display's capture-candidate windows, 0 without one.
std::int32_t highest_window_layer(const platform::types::CaptureContextPayload& context,
                                  std::string_view display_id);

struct PointerPoint {
  double x = 0;
  double y = 0;
};

// The display to activate first: under the pointer, else the front-most
// window's, else the primary, else the first; none without displays.
std::optional<std::string> initial_display(const platform::types::CaptureContextPayload& context,
                                           std::optional<PointerPoint> pointer,
                                           const std::optional<std::string>& frontmost_window_display);

}  // namespace velmora::capture::overlay
