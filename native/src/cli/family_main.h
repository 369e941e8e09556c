#pragma once
// The entry of the shipped helper programs, one per command family.

#include <malloc.h>

#include "cli/command_branches.h"
#include "cli/default_services.h"
#include "cli/native_main.h"
#include "linux/gtk_main_loop.h"

namespace velmora::native::cli {

template <CommandFamily kFamily>
[[noreturn]] void family_main(int argc, char** argv) {
  constexpr CommandFamilies kFamilies = program_families(kFamily);
  // Text is recognised on the command thread, and glibc gives a second thread
  // an arena of its own, grown and trimmed a few pages at a time: about 1,300
  // mprotect calls per recognition. One arena grows with brk, as in a program
  // that recognises on its main thread.
  if constexpr (kFamily == CommandFamily::text) ::mallopt(M_ARENA_MAX, 1);
  // Only the programs whose commands show windows reference GTK at all.
  protocol::MainLoop loop = linux_platform::run_glib_main_loop;
  if constexpr (runs_gtk_loop(kFamilies)) loop = linux_platform::run_gtk_main_loop;
  native_main(argc, argv, NativeProgram{kFamilies, [] {
                return NativeCli(default_services<kFamilies>(), run_family_commands<program_families(kFamily)>);
              }, loop});
}

}  // namespace velmora::native::cli
