#pragma once
// How both programs name a display: the RandR monitor's first output name,
// else the monitor's own name, so the helper's listing and the main
// application's choice of the main display always agree.

#include <string>
#include <string_view>

namespace velmora::core {

// Empty when both names are empty: such a monitor has no identifier.
std::string display_identifier(std::string_view first_output_name, std::string_view monitor_name);

}  // namespace velmora::core
