#pragma once
// The parallel work of a stop: a group of children, each on its own thread,
// awaited in the order they were started. The first child to fail raises the
// group's cancel flag so the others can give up early; every child is still
// awaited before the group returns, so none outlives the stop.

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "protocol/native_failure.h"

namespace velmora::native::recording {

using CancelFlag = std::shared_ptr<const std::atomic<bool>>;

template <class T>
using StopChild = std::function<protocol::NativeResult<T>(const CancelFlag& cancelled)>;

// Every child's result in start order, or the failure that started the
// cancel: a child that fails because it was cancelled never hides the cause.
template <class T>
protocol::NativeResult<std::vector<T>> run_stop_children(std::vector<StopChild<T>> children,
                                                    const std::shared_ptr<std::atomic<bool>>& cancelled) {
  struct Outcome {
    protocol::NativeResult<T> result;
    bool started_cancel = false;
  };
  std::vector<std::future<Outcome>> running;
  running.reserve(children.size());
  for (auto& child : children) {
    running.push_back(std::async(std::launch::async, [child = std::move(child), cancelled]() -> Outcome {
      Outcome outcome{child(cancelled)};
      if (!outcome.result) outcome.started_cancel = !cancelled->exchange(true);
      return outcome;
    }));
  }
  std::vector<T> values;
  std::optional<protocol::NativeFailure> cause, first;
  for (auto& child : running) {
    Outcome outcome = child.get();
    if (outcome.result) {
      values.push_back(std::move(*outcome.result));
      continue;
    }
    if (outcome.started_cancel && !cause) cause = outcome.result.error();
    if (!first) first = std::move(outcome.result.error());
  }
  if (cause) return std::unexpected(std::move(*cause));
  if (first) return std::unexpected(std::move(*first));
  return values;
}

}  // namespace velmora::native::recording
