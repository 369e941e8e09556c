/*
 * Watches each handled signal with a GLib source of its own; the first one delivered removes all
 * the sources and then runs the ending callback.
 */
#include "shell/exit_signals.h"

#include <csignal>

#include <glib-unix.h>

namespace velmora::shell {
namespace {

struct Delivery {
  ExitSignals* owner;
  int signal;
};

}  // namespace

const std::vector<int>& ExitSignals::handled() {
  static const std::vector<int> signals{SIGTERM, SIGINT, SIGHUP};
  return signals;
}

ExitSignals::ExitSignals(Ending ending) : ending_(std::move(ending)) {
  for (int signal : handled()) {
    // Belongs to its source: the destroy notify below deletes it once the source is removed, so
    // release() has no deliveries to free.
    auto* delivery = new Delivery{this, signal};
    sources_.push_back(g_unix_signal_add_full(
        G_PRIORITY_DEFAULT,
        signal,
        [](gpointer data) -> gboolean {
          auto* delivery = static_cast<Delivery*>(data);
          return on_signal(delivery->owner, delivery->signal);
        },
        delivery, [](gpointer data) { delete static_cast<Delivery*>(data); }));
  }
}

ExitSignals::~ExitSignals() { release(); }

int ExitSignals::on_signal(void* data, int signal) {
  auto* self = static_cast<ExitSignals*>(data);
  // Removing the source that dispatches too is allowed; GLib gives each signal
  // back its default action once no source watches it.
  Ending ending = std::move(self->ending_);
  self->release();
  // Nothing after this call touches self, and the callback lives in a local, so the ending may
  // destroy this object.
  if (ending) ending(signal);
  return G_SOURCE_REMOVE;
}

void ExitSignals::release() {
  for (unsigned id : sources_) g_source_remove(id);
  sources_.clear();
}

}  // namespace velmora::shell
