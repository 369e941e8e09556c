/*
 * Fills the location with the platform's default helper path at construction.
 */
#include "platform/helper_location.h"

#include "platform/linux/capture_provider.h"

namespace velmora::platform {

HelperLocation::HelperLocation() : path_(platform::linux::default_helper_path()) {}

}  // namespace velmora::platform
