#pragma once
// A mutex that remembers whether a holder failed while holding it. A holder that
// leaves by an exception may have left the guarded value half changed, so from
// then on every access reports the state as unavailable instead of using it.

#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace velmora::core {

template <class T>
class PoisonableMutex {
 public:
  explicit PoisonableMutex(T value) : value_(std::move(value)) {}

  // Runs `use(value)` under the lock and answers its result, or nullopt without
  // running it when the lock is broken. An exception from `use` breaks the lock
  // and goes on to the caller.
  template <class F>
  auto with_lock(F&& use) {
    using R = std::invoke_result_t<F, T&>;
    std::lock_guard lock(mutex_);
    BreakOnUnwind sentry{broken_};
    if constexpr (std::is_void_v<R>) {
      if (broken_) return false;
      use(value_);
      return true;
    } else {
      if (broken_) return std::optional<R>{};
      return std::optional<R>{use(value_)};
    }
  }

 private:
  struct BreakOnUnwind {
    bool& broken;
    int exceptions_at_entry = std::uncaught_exceptions();
    ~BreakOnUnwind() {
      if (std::uncaught_exceptions() > exceptions_at_entry) broken = true;
    }
  };

  std::mutex mutex_;
  T value_;              // guarded by mutex_
  bool broken_ = false;  // guarded by mutex_
};

}  // namespace velmora::core
