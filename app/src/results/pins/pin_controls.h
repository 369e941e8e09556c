#pragma once
// The control menu of a pin and its actions: opacity steps, zoom out, zoom in,
// reset size, click-through and close. Everything here runs on the main thread,
// where the pin windows live.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_error.h"
#include "results/pins/pin_windows.h"
#include "results/pins/pins.h"

namespace velmora::results::pins {

// The pixel size of the pin's history item, or the history's failure.
using ImageLookup = std::function<std::expected<Size, bridge::CommandError>(const std::string& pin_id)>;

std::expected<void, bridge::CommandError> control_action(PinWindows& windows, const std::string& label,
                                                           std::string_view action, const ImageLookup& image);

// The menu of the pin window as it stands now (its opacity and click-through).
std::expected<std::vector<MenuEntry>, bridge::CommandError> control_menu(PinWindows& windows,
                                                                          const std::string& label,
                                                                          const PinControlLabels& labels);

// False when `id` is no pin control id; otherwise it ran (or `report_failure`
// was called) and the menu event is handled.
bool dispatch_control(PinWindows& windows, std::string_view id, const ImageLookup& image,
                      const std::function<void()>& report_failure);

}  // namespace velmora::results::pins
