#pragma once
// A one-shot hand-over between threads and coroutines: one sender, one
// receiver, at most one value. Dropping the sender without sending closes the
// channel, and the sender can tell whether the receiver is still there, which is
// how the warm overlay knows that the page waiting for its route has gone.
//
// Thread ownership: any thread; one std::mutex in the shared cell, never held
// across a wait.

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace velmora::capture::warm {

template <class T>
class OneShot {
  using Wake = asio::experimental::concurrent_channel<void(asio::error_code, bool)>;
  struct Cell {
    std::mutex mutex;
    std::optional<T> value;         // guarded by mutex
    bool sender_gone = false;       // guarded by mutex
    bool receiver_gone = false;     // guarded by mutex
    std::shared_ptr<Wake> wake;     // guarded by mutex
  };

  static void wake(std::shared_ptr<Wake> channel) {
    if (channel) channel->try_send(asio::error_code{}, true);
  }

 public:
  class Sender {
   public:
    Sender() = default;
    explicit Sender(std::shared_ptr<Cell> cell) : cell_(std::move(cell)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
      if (this != &other) {
        close();
        cell_ = std::move(other.cell_);
      }
      return *this;
    }
    ~Sender() { close(); }

    // False when the receiver has gone (the value is dropped) or this sender
    // was already used.
    bool send(T value) {
      auto cell = std::exchange(cell_, nullptr);
      if (!cell) return false;
      std::shared_ptr<Wake> channel;
      {
        std::lock_guard lock(cell->mutex);
        cell->sender_gone = true;
        if (cell->receiver_gone) return false;
        cell->value = std::move(value);
        channel = std::move(cell->wake);
      }
      wake(std::move(channel));
      return true;
    }
    bool receiver_open() const {
      if (!cell_) return false;
      std::lock_guard lock(cell_->mutex);
      return !cell_->receiver_gone;
    }

   private:
    void close() {
      auto cell = std::exchange(cell_, nullptr);
      if (!cell) return;
      std::shared_ptr<Wake> channel;
      {
        std::lock_guard lock(cell->mutex);
        cell->sender_gone = true;
        channel = std::move(cell->wake);
      }
      wake(std::move(channel));
    }
    std::shared_ptr<Cell> cell_;
  };

  class Receiver {
   public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<Cell> cell) : cell_(std::move(cell)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    ~Receiver() {
      if (!cell_) return;
      // The wake channel belongs to the receiver's executor: it must not
      // outlive this side in the cell, where a later sender would drop it
      // after that executor has gone.
      std::shared_ptr<Wake> channel;
      std::lock_guard lock(cell_->mutex);
      cell_->receiver_gone = true;
      channel = std::move(cell_->wake);
    }

    // The value, or none once the sender has gone without sending (or when the
    // awaiting coroutine is cancelled).
    asio::awaitable<std::optional<T>> receive() {
      if (!cell_) co_return std::nullopt;
      auto executor = co_await asio::this_coro::executor;
      auto channel = std::make_shared<Wake>(executor, 1);
      {
        std::lock_guard lock(cell_->mutex);
        if (cell_->value || cell_->sender_gone) co_return std::exchange(cell_->value, std::nullopt);
        cell_->wake = channel;
      }
      co_await channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
      std::lock_guard lock(cell_->mutex);
      co_return std::exchange(cell_->value, std::nullopt);
    }
    // Whether a value or the close has already arrived, without waiting.
    bool settled() const {
      if (!cell_) return true;
      std::lock_guard lock(cell_->mutex);
      return cell_->value.has_value() || cell_->sender_gone;
    }

   private:
    std::shared_ptr<Cell> cell_;
  };

  static std::pair<Sender, Receiver> make() {
    auto cell = std::make_shared<Cell>();
    return {Sender(cell), Receiver(cell)};
  }
};

}  // namespace velmora::capture::warm
