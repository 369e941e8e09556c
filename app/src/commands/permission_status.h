#pragma once
// The status word of one system permission.

#include <optional>
#include <string_view>

namespace velmora::commands {

enum class PermissionStatus { granted, denied, not_determined, restricted };

std::string_view word(PermissionStatus status);
std::optional<PermissionStatus> permission_status_from_word(std::string_view word);

}  // namespace velmora::commands
