/*
 * Starts the helper location at the Linux platform's default path.
 */
#include "state/helper_location.h"

#include "platform/linux/capture_provider.h"

namespace velmora::state {

HelperLocation::HelperLocation() : path_(platform::linux::default_helper_path()) {}

}  // namespace velmora::state
