#pragma once
// Hands one piece of work to the main thread through the shell and waits for its
// single answer. No time-out: the main thread either answers or drops the task,
// and a dropped task closes the channel, which reads as no answer.

#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "shell/desktop_shell.h"

namespace velmora::shell {

// None when there is no shell, it refuses the task, or the task ends unanswered.
template <class T>
asio::awaitable<std::optional<T>> answer_on_main(std::shared_ptr<DesktopShell> shell, std::function<T()> work,
                                                 std::source_location from = std::source_location::current()) {
  using Channel = asio::experimental::concurrent_channel<void(asio::error_code, T)>;
  auto channel = std::make_shared<Channel>(co_await asio::this_coro::executor, 1);
  struct Reply {
    std::shared_ptr<Channel> channel;
    bool sent = false;
    ~Reply() {
      if (!sent) channel->close();
    }
  };
  auto reply = std::make_shared<Reply>();
  reply->channel = channel;
  bool scheduled = shell && shell->run_on_main([reply, work = std::move(work)] {
    reply->sent = reply->channel->try_send(asio::error_code{}, work());
  }, from);
  reply.reset();
  if (!scheduled) co_return std::nullopt;
  auto [error, value] = co_await channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  if (error) co_return std::nullopt;
  co_return std::optional<T>(std::move(value));
}

}  // namespace velmora::shell
