#pragma once
// The decorative canvas drawn behind screenshots and recordings. The native side
// only stores and checks it; the windows turn the words into pixels.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "settings/record_reader.h"
#include "settings/settings_error.h"

namespace velmora::settings {

enum class BackgroundKind { original, transparent, solid, gradient, blur };
inline constexpr std::array<std::string_view, 5> kBackgroundKindWords{"original", "transparent", "solid", "gradient",
                                                                      "blur"};

enum class BackgroundSpacing { none, small, medium, large };
inline constexpr std::array<std::string_view, 4> kBackgroundSpacingWords{"none", "small", "medium", "large"};

enum class WindowFrame { none, light, dark };
inline constexpr std::array<std::string_view, 3> kWindowFrameWords{"none", "light", "dark"};

struct BackgroundAppearanceSettings {
  WindowFrame window_frame = WindowFrame::none;
  BackgroundKind kind = BackgroundKind::original;
  std::string color;            // "#RRGGBBAA", letter case as given
  std::string secondary_color;  // the second gradient colour, same form
  std::uint16_t angle_degrees = 0;
  BackgroundSpacing padding = BackgroundSpacing::none;
  BackgroundSpacing corner_radius = BackgroundSpacing::none;
  bool shadow = false;

  // The two colours are colour text and the angle is at most 360.
  std::expected<void, SettingsError> validate() const;

  static Result<BackgroundAppearanceSettings> from_json(const Json& value, std::string_view path);
  Json to_json() const;
  bool operator==(const BackgroundAppearanceSettings&) const = default;
};

bool is_colour_text(std::string_view text);

BackgroundAppearanceSettings default_screenshot_background();
BackgroundAppearanceSettings default_recording_background();

}  // namespace velmora::settings
