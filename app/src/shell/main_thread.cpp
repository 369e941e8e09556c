#include "shell/main_thread.h"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace velmora::shell::main_thread {
namespace {

std::atomic<std::thread::id> g_main_id{};

gboolean run_posted(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  return G_SOURCE_REMOVE;
}

void destroy_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void adopt_current_thread() { g_main_id.store(std::this_thread::get_id()); }

bool is_current() { return g_main_id.load() == std::this_thread::get_id(); }

void assert_current() {
  if (!is_current()) {
    std::fputs("velmora shell-wrong-thread\n", stderr);
    std::abort();
  }
}

void post(std::function<void()> task) {
  if (is_current()) {
    task();
    return;
  }
  // Not g_main_context_invoke: while the main thread is not iterating, that runs
  // the task at once on the calling thread. Idle sources of one priority are
  // dispatched in the order they were added.
  auto* boxed = new std::function<void()>(std::move(task));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, boxed, destroy_posted);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace velmora::shell::main_thread
