// Every family at once: the services of the test builds of the helper, which
// answer every command in one process.
#include "cli/default_services.h"

namespace velmora::native::cli {

NativeCli NativeCli::with_defaults() { return NativeCli(default_services<CommandFamilies::all()>()); }

NativeCli NativeCli::with_defaults(std::shared_ptr<const recording::CameraDevices> cameras) {
  return NativeCli(default_services<CommandFamilies::all()>(std::move(cameras)));
}

}  // namespace velmora::native::cli
