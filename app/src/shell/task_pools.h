#pragma once
// The two thread pools beside the GTK main loop: the task pool for commands and
// helper calls (Asio, coroutines welcome) and the blocking pool for file,
// database and image work. Results go back with main_thread::post().

#include <asio/thread_pool.hpp>
#include <asio/post.hpp>

#include <functional>

namespace velmora::shell {

class TaskPools {
 public:
  TaskPools();
  ~TaskPools();
  TaskPools(const TaskPools&) = delete;
  TaskPools& operator=(const TaskPools&) = delete;

  asio::thread_pool::executor_type tasks() { return tasks_.get_executor(); }
  asio::thread_pool::executor_type blocking() { return blocking_.get_executor(); }

  void spawn(std::function<void()> work) { asio::post(tasks_, std::move(work)); }
  void spawn_blocking(std::function<void()> work) { asio::post(blocking_, std::move(work)); }

  // Waits for queued work to finish; called once at exit.
  void join();

 private:
  asio::thread_pool tasks_;
  asio::thread_pool blocking_;
};

}  // namespace velmora::shell
