#pragma once

#include "bridge/command_error.h"

namespace velmora::lifecycle {

enum class LifecycleError {
  LoginItem,            // the launch-at-login facility could not report or change its state, or the
                        // update or recording state could not be read for an installation
  ConfirmationMissing,  // an installation without the user's explicit confirmation
  OperationInProgress,  // another check or installation holds the update gate
  NoPendingUpdate,      // nothing found to install
  InstallationFailed,   // the download, the signature or the replacement failed
  RecordingBusy,        // a recording or a video export is under way
};

// The lower-case text for logs.
std::string_view message(LifecycleError error);

// The form the lifecycle commands answer.
bridge::CommandError to_public_error(LifecycleError error);

}  // namespace velmora::lifecycle
