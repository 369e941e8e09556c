#pragma once
// The pool work in progress, named by the line that started or awaits it: a
// timed wait of a coroutine, a task handed to a pool. At exit, the work that
// held the task pools past their grace names itself in the log.

#include <source_location>
#include <string>

namespace velmora::core::async {

// Any thread: listed from construction to destruction.
class Underway {
 public:
  explicit Underway(std::source_location from);
  ~Underway();
  Underway(const Underway&) = delete;
  Underway& operator=(const Underway&) = delete;

 private:
  std::source_location from_;
};

// Any thread: "<file>:<line>" of each piece of work listed, a count after a
// repeated one ("capture_warm_tasks.cpp:47x2"), comma-separated, in file
// order; empty when none is.
std::string work_underway();

}  // namespace velmora::core::async
