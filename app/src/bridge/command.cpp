/*
 * Builds the lane key from the lane name, a unit separator and the member's string value; a
 * missing or non-string value adds nothing.
 */
#include "bridge/command.h"

namespace velmora::bridge {

std::string Serial::lane_of(const core::json::Json& payload) const {
  if (lane.empty() || member.empty()) return std::string(lane);
  std::string key(lane);
  key.push_back('\x1f');
  const core::json::Json* value = payload_member(payload, member);
  if (value != nullptr && value->is_string()) key += value->get_ref<const std::string&>();
  return key;
}

}  // namespace velmora::bridge
