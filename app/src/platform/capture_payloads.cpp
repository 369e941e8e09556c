/*
 * Turns helper replies from JSON into structs and checks that their values make sense. Reading and
 * checking are separate steps: `from_json` stops at the first member that cannot be read, but it
 * never calls `validate`, so a parsed payload may still break the limits below. The text,
 * translation and QR readers also refuse members outside their list, while the two
 * prepared-capture readers do not make that check.
 */
#include "platform/capture_payloads.h"

#include <cmath>
#include <set>

#include "core/try.h"

namespace velmora::platform::capture_payloads {

using core::json::Fields;

namespace {

// Shared by recognized and translated text. It counts bytes, so text outside ASCII reaches it with
// fewer characters.
constexpr std::size_t max_recognized_text_bytes = 262'144;

// Both bounds are inside the range; NaN and the infinities are refused.
bool finite_between(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

}  // namespace

Result<PreparedDisplay> PreparedDisplay::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 2> members{"displayId", "image"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  PreparedDisplay d;
  d.display_id = VELMORA_TRY(f.required<std::string>("displayId"));
  d.image = VELMORA_TRY(f.required<types::CapturedImagePayload>("image"));
  return d;
}

Result<PreparedPayload> PreparedPayload::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 4> members{"context", "captures", "discoveryMs", "captureMs"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  PreparedPayload p;
  p.context = VELMORA_TRY(f.required<types::CaptureContextPayload>("context"));
  p.captures = VELMORA_TRY(f.required<std::vector<PreparedDisplay>>("captures"));
  p.discovery_ms = VELMORA_TRY(f.required<double>("discoveryMs"));
  p.capture_ms = VELMORA_TRY(f.required<double>("captureMs"));
  return p;
}

Validation PreparedPayload::validate() const {
  VELMORA_TRY_VOID(context.validate());
  constexpr std::size_t max_displays = 16;
  constexpr std::size_t max_listed = 10'000;
  // A Wayland freeze may wait that long for the desktop's Screenshot portal to start.
  constexpr double max_step_ms = 65'000;
  // The equal counts of captures and displays must be settled here, because the loop below uses
  // one index for both lists. Two displays with one capture, for instance, are refused before any
  // element is read.
  bool shape_ok = context.permission == types::PermissionStatus::granted && !context.displays.empty() &&
                  context.displays.size() <= max_displays && captures.size() == context.displays.size() &&
                  context.windows.size() <= max_listed && context.ui_elements.size() <= max_listed &&
                  finite_between(discovery_ms, 0, max_step_ms) && finite_between(capture_ms, 0, max_step_ms);
  if (!shape_ok) return std::unexpected("invalid prepared capture");

  // Captures follow the listing's display order, one each.
  std::set<std::string_view> seen;
  // Capture k must match display k in id, pixel size and scale, so the same captures in another
  // order fail. The set refuses a repeated id; its views point into `captures`, which outlives it.
  // Scales may differ by rounding: 2.0 against 2.0005 passes, 2.0 against 2.002 does not, and a
  // NaN fails the comparison.
  for (std::size_t k = 0; k < captures.size(); ++k) {
    const auto& capture = captures[k];
    const auto& display = context.displays[k];
    if (!capture.image.validate()) return std::unexpected("captured image dimensions are invalid");
    bool consistent = capture.display_id == display.id && capture.display_id.size() <= 128 &&
                      seen.insert(capture.display_id).second &&
                      capture.image.width_pixels == display.pixel_size.width &&
                      capture.image.height_pixels == display.pixel_size.height &&
                      std::fabs(capture.image.scale_factor - display.scale_factor) <= 0.001;
    if (!consistent) return std::unexpected("inconsistent prepared display");
  }
  return {};
}

Result<TextPayload> TextPayload::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 1> members{"text"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  VELMORA_TRY_VOID(f.only(members));
  return TextPayload{VELMORA_TRY(f.required<std::string>("text"))};
}

Validation TextPayload::validate() const {
  constexpr std::size_t max_lines = 4'096;
  if (text.size() > max_recognized_text_bytes) return std::unexpected("Invalid text result.");
  // Empty text has no lines and any other text starts with one. "a\nb\n" gives 2: the first line
  // feed adds a line, the last one does not.
  std::size_t lines = text.empty() ? 0 : 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A final line feed ends the last line rather than opening another.
    if (text[i] == '\n' && i + 1 < text.size()) ++lines;
  }
  if (lines > max_lines) return std::unexpected("Invalid text result.");
  return {};
}

Result<TranslationPayload> TranslationPayload::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 2> members{"status", "text"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  VELMORA_TRY_VOID(f.only(members));
  TranslationPayload p;
  p.status = VELMORA_TRY(types::enum_member<TranslationStatus>(f, "status"));
  p.text = VELMORA_TRY(f.optional<std::string>("text"));
  return p;
}

Validation TranslationPayload::validate() const {
  // A translated reply needs text that is not empty and is within the byte limit. Under every
  // other status the member must be absent, so even an empty string is refused there.
  bool ok = status == TranslationStatus::translated
                ? text && !text->empty() && text->size() <= max_recognized_text_bytes
                : !text.has_value();
  if (!ok) return std::unexpected("Invalid translation result.");
  return {};
}

Result<QrPayload> QrPayload::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 1> members{"values"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  VELMORA_TRY_VOID(f.only(members));
  return QrPayload{VELMORA_TRY(f.required<std::vector<std::string>>("values"))};
}

Validation QrPayload::validate() const {
  constexpr std::size_t max_values = 8;
  constexpr std::size_t max_value_bytes = 2'048;
  // No values at all is a valid result, and repeated values pass. Each value must hold 1 to 2,048
  // bytes.
  if (values.size() > max_values) return std::unexpected("invalid QR result");
  for (const auto& v : values) {
    if (v.empty() || v.size() > max_value_bytes) return std::unexpected("invalid QR result");
  }
  return {};
}

}  // namespace velmora::platform::capture_payloads
