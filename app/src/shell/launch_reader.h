#pragma once
// Reads the connections of second launches one at a time, on one thread of its
// own, with a bounded number waiting.
//
// A connection may take its peer's time (two seconds at most per read), so it
// is not read on the main loop; but a thread per connection lets any process of
// the user start threads in the application without end, and a failed start
// of a std::thread throws. Here one thread serves every connection in turn; a
// connection beyond kMaxWaiting, or one that arrives when no thread can be
// started, is closed unread and the application goes on.

#include <cstddef>
#include <functional>
#include <memory>

#include "core/unique_fd.h"

namespace velmora::shell {

class LaunchReader {
 public:
  // Reads and handles one accepted connection; runs on the reader's thread.
  using Read = std::function<void(int fd)>;
  // Starts `body` on a new thread, or throws (std::thread's std::system_error).
  using StartThread = std::function<void(std::function<void()> body)>;

  static constexpr std::size_t kMaxWaiting = 8;

  explicit LaunchReader(Read read, StartThread start_thread = detached_thread);
  // Stops the thread after the connection it is reading; waiting ones are closed.
  ~LaunchReader();
  LaunchReader(const LaunchReader&) = delete;
  LaunchReader& operator=(const LaunchReader&) = delete;

  // Queues `connection` for the thread, started on first use and again after a
  // failed start. False, with the connection closed, when kMaxWaiting are
  // already waiting or the thread could not be started.
  bool submit(core::UniqueFd connection);

  static void detached_thread(std::function<void()> body);

 private:
  struct State;
  static void serve(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
  StartThread start_thread_;
};

}  // namespace velmora::shell
