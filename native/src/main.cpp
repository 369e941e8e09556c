// One helper program: velmora-native itself (the screen family) or the program
// of one other family, chosen by the build.
#include "cli/family_main.h"

int main(int argc, char** argv) {
  using enum velmora::native::cli::CommandFamily;
  velmora::native::cli::family_main<VELMORA_COMMAND_FAMILY>(argc, argv);
}
