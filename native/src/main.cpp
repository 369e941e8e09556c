// One helper program: velmora-native, the front every caller starts (built
// without a family), or the program of one command family, chosen by the build.
#ifdef VELMORA_COMMAND_FAMILY
#include "cli/family_main.h"
#else
#include "cli/front_main.h"
#endif

int main(int argc, char** argv) {
#ifdef VELMORA_COMMAND_FAMILY
  using enum velmora::native::cli::CommandFamily;
  velmora::native::cli::family_main<VELMORA_COMMAND_FAMILY>(argc, argv);
#else
  velmora::native::cli::front_main(argc, argv);
#endif
}
