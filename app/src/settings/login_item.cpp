/*
 * Gives a launch-at-login failure its public form: lifecycleUnavailable, marked recoverable.
 */
#include "settings/login_item.h"

namespace velmora::settings {

CommandError to_command_error(LoginItemError) {
  return {PublicErrorCode::lifecycleUnavailable, std::string(kLoginItemUnavailable), true};
}

}  // namespace velmora::settings
