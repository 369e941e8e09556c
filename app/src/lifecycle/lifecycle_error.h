#pragma once

#include "settings/command_error.h"

namespace velmora::lifecycle {

enum class LifecycleError {
  LoginItem,  // the launch-at-login facility could not report or change its state
};

settings::CommandError to_command_error(LifecycleError error);

}  // namespace velmora::lifecycle
