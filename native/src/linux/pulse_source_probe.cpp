/*
 * Finds out whether a PulseAudio server answers and has a microphone, and turns that into a
 * permission status. It drives a plain main loop on the calling thread, first until the context is
 * ready and then until the source list has ended. Both waits share one deadline, and running out
 * of time counts as having no server.
 */
#include "linux/pulse_source_probe.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <memory>

namespace velmora::native::linux_platform {
namespace {

struct MainloopDeleter {
  void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
// A context is disconnected before its reference is given up. The smart pointers in the probe are
// declared loop first, so the context is gone before the loop it uses.
struct ContextDeleter {
  void operator()(pa_context* c) const {
    pa_context_disconnect(c);
    pa_context_unref(c);
  }
};
struct OperationDeleter {
  void operator()(pa_operation* o) const { pa_operation_unref(o); }
};

struct SourceCount {
  int microphones = 0;
  bool done = false;
};

void on_source(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* count = static_cast<SourceCount*>(data);
  if (eol != 0) {
    // The closing call carries no source, so it only ends the wait.
    count->done = true;
    return;
  }
  if (info != nullptr && info->monitor_of_sink == PA_INVALID_INDEX) ++count->microphones;
}

constexpr auto kProbeTime = std::chrono::seconds(2);
// The longest sleep of one poll. A silent server is therefore noticed at most about 100 ms after
// the deadline.
constexpr int kStepMicroseconds = 100'000;

}  // namespace

PulseSources probe_pulse_sources() {
  std::unique_ptr<pa_mainloop, MainloopDeleter> loop(pa_mainloop_new());
  if (!loop) return PulseSources::no_server;
  std::unique_ptr<pa_context, ContextDeleter> context(
      pa_context_new(pa_mainloop_get_api(loop.get()), "velmora-native"));
  if (!context) return PulseSources::no_server;
  if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return PulseSources::no_server;

  const auto deadline = std::chrono::steady_clock::now() + kProbeTime;
  // Runs one round of the loop: prepare, poll, dispatch, in that order. It gives false once the
  // deadline has passed or the loop fails, and both callers then give up.
  auto step = [&] {
    return std::chrono::steady_clock::now() < deadline && pa_mainloop_prepare(loop.get(), kStepMicroseconds) >= 0 &&
           pa_mainloop_poll(loop.get()) >= 0 && pa_mainloop_dispatch(loop.get()) >= 0;
  };

  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context.get());
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state) || !step()) return PulseSources::no_server;
  }

  SourceCount count;
  std::unique_ptr<pa_operation, OperationDeleter> operation(
      pa_context_get_source_info_list(context.get(), on_source, &count));
  if (!operation) return PulseSources::no_server;
  while (!count.done) {
    if (!step()) return PulseSources::no_server;
  }
  // One source that is not a monitor is enough for present.
  return count.microphones > 0 ? PulseSources::present : PulseSources::none;
}

models::PermissionStatus microphone_status(PulseSources sources) {
  switch (sources) {
    case PulseSources::present: return models::PermissionStatus::granted;
    case PulseSources::none: return models::PermissionStatus::restricted;
    case PulseSources::no_server: return models::PermissionStatus::notDetermined;
  }
  // Reached only with a value outside the enumeration.
  return models::PermissionStatus::restricted;
}

}  // namespace velmora::native::linux_platform
