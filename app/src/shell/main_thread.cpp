#include "shell/main_thread.h"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "shell/main_loop_watchdog.h"

namespace velmora::shell::main_thread {
namespace {

std::atomic<std::thread::id> g_main_id{};

struct Posted {
  std::function<void()> task;
  std::source_location from;
};

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<Posted*>(data);
  main_loop_watchdog::Activity activity("posted", posted->from);
  posted->task();
  return G_SOURCE_REMOVE;
}

void destroy_posted(gpointer data) { delete static_cast<Posted*>(data); }

}  // namespace

void adopt_current_thread() { g_main_id.store(std::this_thread::get_id()); }

bool is_current() { return g_main_id.load() == std::this_thread::get_id(); }

void assert_current() {
  if (!is_current()) {
    std::fputs("velmora shell-wrong-thread\n", stderr);
    std::abort();
  }
}

void post(std::function<void()> task, std::source_location from) {
  if (is_current()) {
    task();
    return;
  }
  // Not g_main_context_invoke: while the main thread is not iterating, that runs
  // the task at once on the calling thread. Idle sources of one priority are
  // dispatched in the order they were added.
  auto* boxed = new Posted{std::move(task), from};
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, boxed, destroy_posted);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace velmora::shell::main_thread
