#pragma once
// The two thread pools beside the GTK main loop: the task pool for commands and
// helper calls (Asio, coroutines welcome) and the blocking pool for file,
// database and image work. Results go back with main_thread::post().

#include <asio/thread_pool.hpp>
#include <asio/post.hpp>

#include <chrono>
#include <functional>
#include <source_location>
#include <string>

#include "core/async_underway.h"

namespace velmora::shell {

class TaskPools {
 public:
  TaskPools();
  ~TaskPools();
  TaskPools(const TaskPools&) = delete;
  TaskPools& operator=(const TaskPools&) = delete;

  asio::thread_pool::executor_type tasks() { return tasks_.get_executor(); }
  asio::thread_pool::executor_type blocking() { return blocking_.get_executor(); }

  void spawn(std::function<void()> work, std::source_location from = std::source_location::current()) {
    asio::post(tasks_, listed(std::move(work), from));
  }
  void spawn_blocking(std::function<void()> work, std::source_location from = std::source_location::current()) {
    asio::post(blocking_, listed(std::move(work), from));
  }

  // Waits for queued work to finish; called once at exit. Work that is still
  // outstanding after `grace` (a periodic timer, a wait on a child that never
  // ends) is abandoned: the pools stop, so the process always exits. Returns
  // false when work had to be abandoned.
  //
  // `serve`, when given, runs on the calling thread every few milliseconds
  // while it waits: work that waits for an answer from that thread (the main
  // loop) gets it instead of holding the exit for its own time-out.
  bool join(std::chrono::milliseconds grace = std::chrono::seconds(3), const std::function<void()>& serve = {});
  // After a join that abandoned work: the work underway at its grace's end
  // (core::async::work_underway), empty when none of it was listed.
  const std::string& abandoned_work() const { return abandoned_; }

 private:
  // Runs `work` listed as work underway by the line that handed it over.
  static std::function<void()> listed(std::function<void()> work, std::source_location from) {
    return [work = std::move(work), from] {
      const core::async::Underway underway(from);
      work();
    };
  }

  // A thread pool whose unfinished work can be dropped while every pool still
  // exists: dropped command tasks release strands of the blocking pool.
  class Pool : public asio::thread_pool {
   public:
    using asio::thread_pool::thread_pool;
    void drop_unfinished() { shutdown(); }
  };

  Pool tasks_;
  Pool blocking_;
  std::string abandoned_;
};

}  // namespace velmora::shell
