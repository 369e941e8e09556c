/*
 * Picks the first output's name unless it is empty, then the monitor's.
 */
#include "core/display_identity.h"

namespace velmora::core {

std::string display_identifier(std::string_view first_output_name, std::string_view monitor_name) {
  return std::string(first_output_name.empty() ? monitor_name : first_output_name);
}

}  // namespace velmora::core
