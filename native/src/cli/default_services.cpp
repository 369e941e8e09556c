// Every family at once: the services and the runner of the test builds of the
// helper, which answer every command in one process. Apart from native_cli.cpp
// so that the family programs never link the branches of another family.
#include "cli/command_branches.h"
#include "cli/default_services.h"

namespace velmora::native::cli {

NativeCli::NativeCli(NativeServices services)
    : services_(std::move(services)), runner_(run_family_commands<CommandFamilies::all()>) {}

NativeCli NativeCli::with_defaults() { return NativeCli(default_services<CommandFamilies::all()>()); }

NativeCli NativeCli::with_defaults(std::shared_ptr<const recording::CameraDevices> cameras) {
  return NativeCli(default_services<CommandFamilies::all()>(std::move(cameras)));
}

}  // namespace velmora::native::cli
