/*
 * Turns a permission status into its word and back, with word() holding the only spellings.
 */
#include "commands/permission_status.h"

namespace velmora::commands {

std::string_view word(PermissionStatus status) {
  switch (status) {
    case PermissionStatus::granted: return "granted";
    case PermissionStatus::denied: return "denied";
    case PermissionStatus::not_determined: return "notDetermined";
    case PermissionStatus::restricted: return "restricted";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "restricted";
}

std::optional<PermissionStatus> permission_status_from_word(std::string_view text) {
  for (auto status : {PermissionStatus::granted, PermissionStatus::denied, PermissionStatus::not_determined,
                      PermissionStatus::restricted}) {
    // Exact, case-sensitive match.
    if (word(status) == text) return status;
  }
  return std::nullopt;
}

}  // namespace velmora::commands
