#pragma once
// Starts a piece of main-thread work that answers later (a dialog's response,
// the end of a drag) and waits for that single answer at most `timeout`. The
// reply function may be copied and called from any main-thread callback; the
// first call counts. Dropping every copy unanswered closes the channel, which
// reads as `closed`, so a lost callback never leaves the caller waiting.

#include <functional>
#include <memory>
#include <optional>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "core/async.h"

namespace velmora::shell {

enum class ReplyEnd { answered, not_started, closed, timed_out };

template <class T>
struct MainReply {
  ReplyEnd end = ReplyEnd::closed;
  std::optional<T> value;
};

template <class T>
using ReplyTo = std::function<void(T)>;

// `start` posts the work (false when it cannot) and hands it the reply.
template <class T>
asio::awaitable<MainReply<T>> await_main_reply(std::function<bool(ReplyTo<T>)> start,
                                               core::async::Clock::duration timeout) {
  using Channel = asio::experimental::concurrent_channel<void(asio::error_code, T)>;
  auto executor = co_await asio::this_coro::executor;
  auto channel = std::make_shared<Channel>(executor, 1);
  struct Holder {
    std::shared_ptr<Channel> channel;
    bool sent = false;
    ~Holder() {
      if (!sent) channel->close();
    }
  };
  auto holder = std::make_shared<Holder>();
  holder->channel = channel;
  const auto deadline = core::async::deadline_after(timeout);
  bool started = start([holder](T value) {
    if (holder->sent) return;
    holder->sent = true;
    holder->channel->try_send(asio::error_code{}, std::move(value));
  });
  holder.reset();
  if (!started) co_return MainReply<T>{ReplyEnd::not_started, std::nullopt};
  auto strand = asio::make_strand(executor);
  auto received = co_await asio::co_spawn(
      strand,
      core::async::until(channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable)), deadline),
      asio::use_awaitable);
  if (!received) co_return MainReply<T>{ReplyEnd::timed_out, std::nullopt};
  auto [error, value] = std::move(*received);
  if (error) co_return MainReply<T>{ReplyEnd::closed, std::nullopt};
  co_return MainReply<T>{ReplyEnd::answered, std::move(value)};
}

}  // namespace velmora::shell
