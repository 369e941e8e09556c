/*
 * Reads, checks and writes the background record, and builds the two default backgrounds.
 * from_json hands kRules to read_members and fills a fresh value member by member, while to_json
 * writes the same member names back. Reading does not call validate(), so a record with a
 * malformed colour or an angle of 400 can still be read, and the colour and angle limits hold only
 * once validate() has passed.
 */
#include "settings/background_appearance.h"

namespace velmora::settings {

namespace {

// A rule's position is the index that from_json switches on, so a change of order here needs the
// same change there. windowFrame carries its own absence rules because to_json leaves it out when
// there is no frame.
constexpr std::array<MemberRule, 8> kRules{{
    {"windowFrame", WhenAbsent::allowed, WhenAbsent::allowed},
    {"kind"},
    {"color"},
    {"secondaryColor"},
    {"angleDegrees"},
    {"padding"},
    {"cornerRadius"},
    {"shadow"},
}};

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The members not set here keep the defaults of the struct: no frame, no padding, no corner radius
// and no shadow.
BackgroundAppearanceSettings original_background(std::string color, std::string secondary_color) {
  BackgroundAppearanceSettings background;
  background.kind = BackgroundKind::original;
  background.color = std::move(color);
  background.secondary_color = std::move(secondary_color);
  background.angle_degrees = 135;
  return background;
}

}  // namespace

bool is_colour_text(std::string_view text) {
  // Nine characters are "#" and eight digits: "#F5F7FAFF" passes, "#F5F7FA" has seven and fails.
  // The size test comes first, so text[0] is not read from empty text.
  if (text.size() != 9 || text[0] != '#') return false;
  for (char c : text.substr(1)) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

std::expected<void, SettingsError> BackgroundAppearanceSettings::validate() const {
  // Both colours are checked whatever the kind is, so a transparent background needs them well
  // formed too. The angle is unsigned and needs no lower bound; 360 passes and 361 fails.
  if (!is_colour_text(color) || !is_colour_text(secondary_color) || angle_degrees > 360) {
    return std::unexpected(SettingsError::InvalidSettings);
  }
  return {};
}

Result<BackgroundAppearanceSettings> BackgroundAppearanceSettings::from_json(const Json& value,
                                                                               std::string_view path) {
  BackgroundAppearanceSettings b;
  auto present = read_members(value, path, kRules, [&](std::size_t index, const Json& member,
                                                       const std::string& at) -> Result<void> {
    switch (index) {
      case 0: return assign(b.window_frame, read_enum<WindowFrame>(member, at, kWindowFrameWords));
      case 1: return assign(b.kind, read_enum<BackgroundKind>(member, at, kBackgroundKindWords));
      case 2: return assign(b.color, read_value<std::string>(member, at));
      case 3: return assign(b.secondary_color, read_value<std::string>(member, at));
      case 4: return assign(b.angle_degrees, read_value<std::uint16_t>(member, at));
      case 5: return assign(b.padding, read_enum<BackgroundSpacing>(member, at, kBackgroundSpacingWords));
      case 6: return assign(b.corner_radius, read_enum<BackgroundSpacing>(member, at, kBackgroundSpacingWords));
      default: return assign(b.shadow, read_value<bool>(member, at));
    }
  });
  if (!present) return std::unexpected(present.error());
  return b;
}

Json BackgroundAppearanceSettings::to_json() const {
  Json out = Json::object();
  // A missing windowFrame reads back as none, the default of the struct, so leaving it out loses
  // nothing.
  if (window_frame != WindowFrame::none) out["windowFrame"] = std::string(word_of(window_frame, kWindowFrameWords));
  out["kind"] = std::string(word_of(kind, kBackgroundKindWords));
  out["color"] = color;
  out["secondaryColor"] = secondary_color;
  out["angleDegrees"] = angle_degrees;
  out["padding"] = std::string(word_of(padding, kBackgroundSpacingWords));
  out["cornerRadius"] = std::string(word_of(corner_radius, kBackgroundSpacingWords));
  out["shadow"] = shadow;
  return out;
}

BackgroundAppearanceSettings default_screenshot_background() {
  return original_background("#F5F7FAFF", "#DCEBFFFF");
}

BackgroundAppearanceSettings default_recording_background() {
  return original_background("#111827FF", "#334155FF");
}

}  // namespace velmora::settings
