/*
 * Registers and removes accelerators with the shell's shortcut facility from whichever thread
 * asks. Both operations go through one helper that runs the work on the main thread and hands its
 * result back to the blocked caller.
 */
#include "lifecycle/shortcuts/system_shortcut_backend.h"

#include <future>

#include "shell/main_thread.h"

namespace velmora::lifecycle::shortcuts {

namespace {

template <class F>
auto on_main_thread(F&& work) {
  // Already on the main thread the work runs inline; posting it and then waiting would block the
  // very loop that has to run it.
  if (shell::main_thread::is_current()) return work();
  using R = decltype(work());
  auto done = std::make_shared<std::promise<R>>();
  auto outcome = done->get_future();
  shell::main_thread::post([done, work = std::forward<F>(work)]() mutable { done->set_value(work()); });
  return outcome.get();
}

}  // namespace

std::expected<void, settings::ShortcutError> SystemShortcutBackend::register_accelerator(settings::ShortcutAction action,
                                                                               const std::string& accelerator) {
  bool registered = on_main_thread([&] {
    // The callback owns copies of the handler and the action because it outlives this call,
    // whereas the enclosing lambda may capture by reference since the caller waits for it.
    auto handler = [handler = handler_, action](shell::KeyState state) { handler(action, state); };
    return facility_.register_shortcut(accelerator, std::move(handler)).has_value();
  });
  if (!registered) return std::unexpected(settings::ShortcutError{settings::ShortcutError::Kind::RegistrationFailed, accelerator});
  return {};
}

std::expected<void, settings::ShortcutError> SystemShortcutBackend::unregister_accelerator(const std::string& accelerator) {
  // Removing a key grab cannot be refused by the X server.
  on_main_thread([&] {
    facility_.unregister_shortcut(accelerator);
    // The helper passes the result through a promise's set_value, so the work has to return a
    // value.
    return true;
  });
  return {};
}

}  // namespace velmora::lifecycle::shortcuts
