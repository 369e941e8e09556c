/*
 * Passes a callable to GLib's default main context and waits on a promise until it has run.
 */
#include "cli/main_thread.h"

#include <glib.h>

#include <future>

namespace velmora::native::cli {
namespace {

struct Posted {
  std::function<void()> work;
  std::promise<void> done;
};

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<Posted*>(data);
  posted->work();
  posted->done.set_value();
  return G_SOURCE_REMOVE;
}

}  // namespace

void run_on_main_thread(std::function<void()> work) {
  Posted posted{std::move(work), {}};
  std::future<void> done = posted.done.get_future();
  g_main_context_invoke(g_main_context_default(), run_posted, &posted);
  // GLib holds only the address of this stack object, so returning earlier would leave run_posted
  // a dangling pointer.
  done.wait();
}

}  // namespace velmora::native::cli
