/*
 * Builds and parses the strings that tie an overlay window to its capture session and display, and
 * chooses window levels and the display to start on. The label carries the session id at a fixed
 * offset followed by the escaped display id, so the session can be cut back out, while a display
 * is recognised by escaping its id again and comparing. The page route carries the same ids
 * percent-encoded instead.
 */
#include "capture/overlay/capture_labels.h"

#include <cmath>
#include <limits>

#include "core/json.h"
#include "core/uuid.h"

namespace velmora::capture::overlay {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr std::size_t kUuidLength = 36;

bool ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length test pins the 36-character form, which the fixed offsets in capture_session_of_label
// rely on.
bool is_canonical_uuid(std::string_view text) {
  return text.size() == kUuidLength && core::Uuid::parse(text).has_value();
}

// Writes the value as given, so callers pass text that is already percent-encoded or a plain word.
void append_key(std::string& route, std::string_view key, std::string_view encoded_value) {
  route += '&';
  route += key;
  route += '=';
  route += encoded_value;
}

}  // namespace

std::string_view word(CaptureWorkflow workflow) {
  switch (workflow) {
    case CaptureWorkflow::screenshot: return "screenshot";
    case CaptureWorkflow::text: return "text";
    case CaptureWorkflow::recording: return "recording";
  }
  return "screenshot";
}

bool freezes(CaptureWorkflow workflow) { return workflow != CaptureWorkflow::recording; }

// The limit applies to the raw id; escaping can triple it, so 64 bytes may become 192. The
// underscore is escaped too, which keeps distinct ids distinct: "a.b" becomes "a_2eb", while
// "a_2eb" becomes "a_5f2eb".
std::optional<std::string> sanitized_display_id(std::string_view display_id) {
  if (display_id.empty() || display_id.size() > kMaxDisplayIdBytes) return std::nullopt;
  std::string out;
  out.reserve(display_id.size());
  for (char ch : display_id) {
    // char may be signed; without the cast a byte above 0x7F could give a negative table index.
    auto c = static_cast<unsigned char>(ch);
    if (c == '-' || ascii_alnum(c)) {
      out += ch;
    } else {
      out += '_';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// Works byte by byte, so a multi-byte UTF-8 character gives several escapes. Hyphens are escaped
// as well: those of a session id appear as %2D.
std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (ascii_alnum(c)) {
      out += ch;
    } else {
      out += '%';
      out += kUpperHex[c >> 4];
      out += kUpperHex[c & 0x0F];
    }
  }
  return out;
}

std::optional<std::string> overlay_label(std::string_view capture_session_id, std::string_view display_id) {
  if (!is_canonical_uuid(capture_session_id)) return std::nullopt;
  auto sanitized = sanitized_display_id(display_id);
  if (!sanitized) return std::nullopt;
  return std::string(kCaptureLabelPrefix) + std::string(capture_session_id) + "-" + *sanitized;
}

std::optional<std::string> capture_session_of_label(std::string_view label) {
  // 8 prefix bytes plus 36 for the UUID. The size test comes first, so reading label[kDash] stays
  // in bounds; an empty display part after the dash is still accepted here.
  constexpr std::size_t kDash = kCaptureLabelPrefix.size() + kUuidLength;  // byte 44
  if (label.size() < kDash + 1 || !label.starts_with(kCaptureLabelPrefix) || label[kDash] != '-') return std::nullopt;
  std::string_view id = label.substr(kCaptureLabelPrefix.size(), kUuidLength);
  if (!is_canonical_uuid(id)) return std::nullopt;
  return std::string(id);
}

bool capture_editor_matches_display(std::string_view label, std::string_view display_id) {
  auto sanitized = sanitized_display_id(display_id);
  if (!sanitized) return false;
  auto session = capture_session_of_label(label);
  if (!session) return false;
  // The display part starts at byte 45. The sanitised id is never empty, so a label that ends at
  // the dash does not match.
  return label.substr(kCaptureLabelPrefix.size() + kUuidLength + 1) == *sanitized;
}

std::optional<std::string> overlay_url(std::string_view display_id, CaptureWorkflow workflow,
                                       std::string_view capture_session_id,
                                       const std::optional<RepeatLaunch>& repeat, bool force_freeze, bool opaque) {
  // Called only to validate the id: the route itself carries the raw id, percent-encoded, not the
  // sanitised form.
  if (!sanitized_display_id(display_id)) return std::nullopt;
  std::string route = "index.html?view=capture&displayId=" + percent_encode(display_id);
  append_key(route, "workflow", word(workflow));
  append_key(route, "captureSession", percent_encode(capture_session_id));
  if (repeat) {
    append_key(route, "launch", "repeat");
    if (const auto* target = std::get_if<platform::types::CaptureRequest>(&*repeat)) {
      // The repeat region travels as JSON inside one query value; if it cannot be written, the
      // whole route is refused.
      auto json = core::json::write(target->to_json());
      if (!json) return std::nullopt;
      append_key(route, "repeatTarget", percent_encode(*json));
    } else {
      append_key(route, "repeatIssue", capture::recent_region::word(std::get<capture::recent_region::RepeatIssue>(*repeat)));
    }
  }
  if (freezes(workflow) || force_freeze) append_key(route, "freezeFrame", "1");
  if (opaque) append_key(route, "opaque", "1");
  return route;
}

std::string with_initial_display(std::string route, std::string_view initial_display_id) {
  append_key(route, "initialDisplayId", percent_encode(initial_display_id));
  return route;
}

std::int32_t overlay_level(std::int32_t highest_window_layer) {
  constexpr std::int32_t kFloor = 26;
  constexpr std::int32_t kCeiling = 2'147'483'629;
  // Layer 3 gives 26, layer 26 gives 27 and layer 40 gives 41. The ceiling keeps the + 1 within
  // int32; layers beyond it fall back to 26.
  if (highest_window_layer < kFloor || highest_window_layer > kCeiling || highest_window_layer == 20 ||
      highest_window_layer == 24 || highest_window_layer == 25)
    return kFloor;
  return highest_window_layer + 1;
}

std::int32_t highest_window_layer(const platform::types::CaptureContextPayload& context,
                                  std::string_view display_id) {
  std::int32_t highest = 0;
  bool any = false;
  for (const auto& window : context.windows) {
    if (window.display_id != display_id || !window.is_capture_candidate()) continue;
    // The first candidate replaces the initial 0 outright, so layers -5 and -2 give -2; 0 is the
    // answer only without candidates or when it is the true maximum.
    highest = any ? std::max(highest, window.layer) : window.layer;
    any = true;
  }
  return any ? highest : 0;
}

std::optional<std::string> initial_display(const platform::types::CaptureContextPayload& context,
                                           std::optional<PointerPoint> pointer,
                                           const std::optional<std::string>& frontmost_window_display) {
  if (pointer && std::isfinite(pointer->x) && std::isfinite(pointer->y)) {
    for (const auto& d : context.displays) {
      const auto& f = d.frame_points;
      // Right and bottom edges are exclusive, so a pointer on a shared edge belongs to one
      // display: with frames 0..1920 and 1920..3840, x = 1920 picks the second.
      if (f.x <= pointer->x && pointer->x < f.x + f.width && f.y <= pointer->y && pointer->y < f.y + f.height)
        return d.id;
    }
  }
  // The window's display counts only if the context still lists it; otherwise the primary display
  // is tried.
  if (frontmost_window_display) {
    for (const auto& d : context.displays)
      if (d.id == *frontmost_window_display) return d.id;
  }
  for (const auto& d : context.displays)
    if (d.is_primary) return d.id;
  if (!context.displays.empty()) return context.displays.front().id;
  return std::nullopt;
}

}  // namespace velmora::capture::overlay
