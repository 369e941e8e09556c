#pragma once
// Where the main thread is during a long dispatch: with VELMORA_MAIN_STALL_STACKS
// set, the main-loop watchdog has the main thread's stack sampled while a
// dispatch runs long and writes the samples after its `main-thread-stall` line,
// one `main-thread-stall-stack` line each, frames as <object>+<offset>
// (addr2line -e <object> <offset> names ours). A diagnostic: a signal
// interrupts the main thread for each sample.

namespace velmora::shell::main_loop_stacks {

// On the main thread, when the watchdog is installed; nothing unless asked for.
void start();
// A dispatch begins and ends; print() after the end of a long one.
void begin();
void stop();
void print();

}  // namespace velmora::shell::main_loop_stacks
