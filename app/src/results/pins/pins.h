#pragma once
// A pin is a frameless web-view window labelled "pin-<history id>" that floats
// above other windows on every workspace. Nothing of a pin is stored besides its
// history item: the label names the item, and the sizes are derived from the
// item's pixel size whenever they are needed.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_error.h"
#include "settings/app_settings.h"

namespace velmora::results::pins {

// Logical points; image pixels count as points, whatever the display scale.
struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

inline constexpr std::string_view kLabelPrefix = "pin-";
inline constexpr std::string_view kControlPrefix = "pin-control:";

// "The pinned screenshot could not be opened." (outputFailed, recoverable).
bridge::CommandError pin_error();

// The pin id of a window label: only "pin-" + a canonical lower-case UUID.
std::expected<std::string, bridge::CommandError> pin_id(std::string_view label);
std::string pin_label(std::string_view id);
std::string pin_route(std::string_view id);

// Each side raised to at least 1.
Size image_size(std::uint32_t width_pixels, std::uint32_t height_pixels);
// Scaled down (never up) to fit 720 x 700, proportions kept.
Size base_size(Size image);
Size minimum_size(Size base);

// "in" (x 1.25), "out" (/ 1.25) or "fit" (the base size), kept within the work
// area and never below the minimum, in the candidate's proportions.
std::expected<Size, bridge::CommandError> zoom_size(std::string_view action, Size current, Size base, Size work_area);
bool is_zoom_action(std::string_view action);

// The opacity of "opacity-25" ... "opacity-100"; none for any other text.
std::optional<double> opacity_of(std::string_view action);

struct ControlId {
  std::string pin_id;
  std::string action;
};
// "pin-control:<pin id>:<action>" for the pin.
std::string control_id(std::string_view id, std::string_view action);
// None when the text is not a pin control id at all; a control id that cannot
// be split gives an empty pin id.
std::optional<ControlId> parse_control_id(std::string_view text);

struct PinControlLabels {
  std::string_view opacity;
  std::string_view zoom_out;
  std::string_view zoom_in;
  std::string_view reset_size;
  std::string_view ignore_mouse;
  std::string_view hide_all_pins;
  std::string_view restore_all_pins;
  std::string_view close_pin;
};

const PinControlLabels& control_labels(settings::Language language);

}  // namespace velmora::results::pins
