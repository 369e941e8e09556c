#pragma once
// The entry of velmora-native, the program every caller starts. It answers no
// command itself and links none of the families' libraries: a command is
// handed to its family's program before anything heavy has loaded, so a
// command of any family pays only its own program's start-up.

namespace velmora::native::cli {

// Hands the command line to its family's program; answers a line that does not
// parse with the same reply every program gives it. Never returns.
[[noreturn]] void front_main(int argc, char** argv);

}  // namespace velmora::native::cli
