#pragma once
// Runs one search on the tree's thread and waits for its answer until a
// deadline. The search keeps its own deadline and ends by it; a wait that gives
// up leaves the answer to be dropped when it arrives.

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <functional>
#include <memory>
#include <optional>

#include "capture/accessibility/tree.h"
#include "core/async.h"

namespace velmora::capture::accessibility {

namespace detail {

template <class T>
using AnswerChannel = asio::experimental::concurrent_channel<void(asio::error_code, std::optional<T>)>;

template <class T>
asio::awaitable<std::optional<T>> receive_answer(std::shared_ptr<AnswerChannel<T>> channel) {
  auto [error, value] = co_await channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  if (error) co_return std::nullopt;
  co_return std::move(value);
}

}  // namespace detail

// Callers name the search before awaiting: g++ 12 mishandles lambda
// temporaries inside a co_await expression.
template <class T, class Search>
asio::awaitable<std::optional<T>> run_tree_job(TreeRunner& runner, Search search, Clock::time_point deadline) {
  auto executor = co_await asio::this_coro::executor;
  auto answer = std::make_shared<detail::AnswerChannel<T>>(executor, 1);
  std::function<void(Tree&)> job = [answer, search = std::move(search)](Tree& tree) mutable {
    (void)answer->try_send(asio::error_code{}, search(tree));
  };
  if (!runner.post(std::move(job))) co_return std::nullopt;
  asio::awaitable<std::optional<T>> receiving = detail::receive_answer<T>(answer);
  std::optional<std::optional<T>> received = co_await core::async::until(std::move(receiving), deadline);
  if (!received) co_return std::nullopt;
  co_return std::move(*received);
}

}  // namespace velmora::capture::accessibility
