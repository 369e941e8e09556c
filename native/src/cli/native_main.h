#pragma once
namespace velmora::native::cli {
// The process entry of velmora-native; never returns.
[[noreturn]] void native_main(int argc, char** argv);
}  // namespace velmora::native::cli
