/*
 * Captures the main thread's call stack while one loop dispatch runs long, and writes the captures
 * to standard error. begin() clears the slots and publishes a start time, a detached thread
 * watches that time and signals the main thread, and the handler stores raw frames in static
 * slots. stop() ends sampling but keeps the slots, so print() has to run before the next begin().
 */
#include "shell/main_loop_stacks.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace velmora::shell::main_loop_stacks {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

// Sampled 25 ms into a dispatch, then every 15 ms, at most kSamples times.
constexpr int kFrames = 48;
constexpr int kSamples = 6;
struct Sample {
  void* frames[kFrames];
  std::atomic<int> depth{0};
};
Sample g_samples[kSamples];
std::atomic<int> g_taken{0};
std::atomic<bool> g_armed{false};
std::atomic<long long> g_dispatch_start_ns{0};
pthread_t g_main;
bool g_on = false;
// A real-time signal neither GLib nor WebKit uses.
constexpr int kSignal = 43;

// Runs on the interrupted main thread, so it sticks to atomics and static storage and leaves
// symbol lookup to print().
void on_signal(int) {
  if (!g_armed.load()) return;
  int i = g_taken.fetch_add(1);
  if (i >= kSamples) return;
  int depth = backtrace(g_samples[i].frames, kFrames);
  g_samples[i].depth.store(depth);
}

long long now_ns() { return std::chrono::duration_cast<nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Offsets count from the object's load base: 0x7f0000001234 in /usr/lib/libx.so loaded at
// 0x7f0000000000 gives "libx.so+0x1234".
std::string frame_text(void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "?";
  std::string file = info.dli_fname;
  if (auto slash = file.rfind('/'); slash != std::string::npos) file.erase(0, slash + 1);
  char offset[32];
  std::snprintf(offset, sizeof offset, "+0x%lx",
                static_cast<unsigned long>(static_cast<char*>(address) - static_cast<char*>(info.dli_fbase)));
  std::string text = file + offset;
  if (info.dli_sname != nullptr) text += std::string("(") + info.dli_sname + ")";
  return text;
}

}  // namespace

void start() {
  if (std::getenv("VELMORA_MAIN_STALL_STACKS") == nullptr) return;
  g_on = true;
  // The first backtrace() may load a library and allocate, which must not happen inside the signal
  // handler.
  void* warm[4];
  backtrace(warm, 4);
  g_main = pthread_self();
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(kSignal, &action, nullptr);
  std::thread([] {
    long long last = 0;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      long long begun = g_dispatch_start_ns.load();
      if (begun == 0) continue;
      long long now = now_ns();
      if (now - begun < 25'000'000) continue;
      // With the 5 ms tick, a long dispatch is sampled at roughly 25, 40, 55, 70, 85 and 100 ms,
      // then left alone.
      if (now - last < 15'000'000) continue;
      if (g_taken.load() >= kSamples) continue;
      last = now;
      pthread_kill(g_main, kSignal);
    }
  }).detach();
}

void begin() {
  if (!g_on) return;
  for (auto& sample : g_samples) sample.depth.store(0);
  g_taken.store(0);
  g_armed.store(true);
  // Published last: a nonzero start lets the sampler signal, and by then the slots are reset and
  // the handler armed.
  g_dispatch_start_ns.store(now_ns());
}

void stop() {
  if (!g_on) return;
  g_dispatch_start_ns.store(0);
  g_armed.store(false);
}

void print() {
  if (!g_on) return;
  int taken = std::min(g_taken.load(), kSamples);
  for (int i = 0; i < taken; ++i) {
    int depth = g_samples[i].depth.load();
    std::string line = "velmora main-thread-stall-stack sample=" + std::to_string(i) + " frames=";
    // Frames 0 and 1 are the handler itself and the signal trampoline.
    for (int f = 2; f < depth; ++f) {
      if (f > 2) line += ' ';
      line += frame_text(g_samples[i].frames[f]);
    }
    line += '\n';
    if (::write(2, line.data(), line.size()) < 0) return;
  }
}

}  // namespace velmora::shell::main_loop_stacks
