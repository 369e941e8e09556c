#pragma once
// Moving work between executors from a coroutine: blocking file, database and
// image work leaves the async runtime's threads, which also run helper calls
// and timers, for the blocking pool, and the awaiting coroutine resumes on its
// own executor with the result.

#include <source_location>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include "core/async_underway.h"

namespace velmora::core::async {

namespace detail {

// The callable is a coroutine parameter, so the frame owns it; a capturing
// coroutine lambda would leave the frame pointing at a closure that asio
// moves and destroys on its own.
template <class F>
auto call_in_frame(F work, std::source_location from) -> asio::awaitable<std::invoke_result_t<F&>> {
  const Underway underway(from);
  co_return work();
}

}  // namespace detail

// Runs the coroutine `job` on `pool`: its blocking steps take the pool's
// threads, its waits none.
template <class T>
asio::awaitable<T> run_on(asio::any_io_executor pool, asio::awaitable<T> job) {
  co_return co_await asio::co_spawn(std::move(pool), std::move(job), asio::use_awaitable);
}

// Runs `work()` on `pool` and answers its result, listed as work underway by
// the caller's line. `work` is moved along; callers name it (and any job)
// before the co_await, as g++ 12 mishandles temporaries of an awaited
// full-expression.
template <class F>
  requires std::is_invocable_v<F&>
auto run_on(asio::any_io_executor pool, F work, std::source_location from = std::source_location::current())
    -> asio::awaitable<std::invoke_result_t<F&>> {
  return run_on(std::move(pool), detail::call_in_frame(std::move(work), from));
}

}  // namespace velmora::core::async
