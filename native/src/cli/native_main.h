#pragma once
#include <functional>

#include "cli/native_cli.h"

namespace velmora::native::cli {
// The process entry of velmora-native; never returns.
[[noreturn]] void native_main(int argc, char** argv);
// The same entry over services of the caller's choice (a test build's cameras).
[[noreturn]] void native_main(int argc, char** argv, std::function<NativeCli()> make_cli);
}  // namespace velmora::native::cli
