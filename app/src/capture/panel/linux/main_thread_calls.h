#pragma once
// How the overlay window forms reach the GTK main thread from the capture
// start's coroutines and from command bodies, for every window system.
//
// The main-thread tasks belong to `owner` and run only while it lives: the
// shell runs what is still queued after the application's own parts are gone,
// at exit.

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <source_location>
#include <utility>

#include <asio/awaitable.hpp>

#include "capture/warm/one_shot.h"
#include "shell/main_thread.h"

namespace velmora::capture::panel::linux {

using Owner = std::weak_ptr<const void>;

inline constexpr auto kSyncWait = std::chrono::seconds(5);

// Runs `work` on the main thread and answers through a one-shot channel; a
// task that is dropped unanswered gives `fallback`.
template <class T, class F>
typename capture::warm::OneShot<T>::Receiver post_for_answer(Owner owner, F work, std::source_location from) {
  auto [sender, receiver] = capture::warm::OneShot<T>::make();
  auto shared = std::make_shared<typename capture::warm::OneShot<T>::Sender>(std::move(sender));
  shell::main_thread::post([owner = std::move(owner), shared, work = std::move(work)]() mutable {
    if (auto alive = owner.lock()) shared->send(work());
  }, from);
  return std::move(receiver);
}

// The closure is made outside the coroutine: g++ 12 destroys init-captures of
// lambdas made inside coroutines twice.
template <class T, class F>
asio::awaitable<T> on_main(Owner owner, F work, T fallback,
                           std::source_location from = std::source_location::current()) {
  auto receiver = post_for_answer<T>(std::move(owner), std::move(work), from);
  std::optional<T> answer = co_await receiver.receive();
  co_return answer ? std::move(*answer) : fallback;
}

// The same for the few plain calls made from command bodies and destroy hooks.
template <class T, class F>
T on_main_sync(Owner owner, F work, T fallback, std::source_location from = std::source_location::current()) {
  if (shell::main_thread::is_current()) return work();
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  shell::main_thread::post([owner = std::move(owner), promise, work = std::move(work), fallback]() mutable {
    auto alive = owner.lock();
    promise->set_value(alive ? work() : std::move(fallback));
  }, from);
  if (future.wait_for(kSyncWait) != std::future_status::ready) return fallback;
  return future.get();
}

}  // namespace velmora::capture::panel::linux
