#pragma once
// The entry of the shipped helper programs, one per command family.

#include "cli/command_branches.h"
#include "cli/default_services.h"
#include "cli/native_main.h"
#include "linux/gtk_main_loop.h"

namespace velmora::native::cli {

template <CommandFamily kFamily>
[[noreturn]] void family_main(int argc, char** argv) {
  constexpr CommandFamilies kFamilies = program_families(kFamily);
  // Only the programs whose commands show windows reference GTK at all.
  protocol::MainLoop loop = linux_platform::run_glib_main_loop;
  if constexpr (runs_gtk_loop(kFamilies)) loop = linux_platform::run_gtk_main_loop;
  native_main(argc, argv, NativeProgram{kFamilies, [] {
                return NativeCli(default_services<kFamilies>(), run_family_commands<program_families(kFamily)>);
              }, loop});
}

}  // namespace velmora::native::cli
