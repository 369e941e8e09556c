// Apart from native_main.cpp so that only the test builds, which answer every
// family, reference the GTK loop through it.
#include "cli/native_main.h"
#include "linux/gtk_main_loop.h"

namespace velmora::native::cli {

void native_main(int argc, char** argv, std::function<NativeCli()> make_cli) {
  native_main(argc, argv, NativeProgram{CommandFamilies::all(), std::move(make_cli), linux_platform::run_gtk_main_loop});
}

}  // namespace velmora::native::cli
