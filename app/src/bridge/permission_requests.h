#pragma once
// The one-permit gate that lets a single system permission request run at a
// time. A request that finds the permit taken fails at once instead of queueing
// a second system prompt behind the first.

#include <atomic>

namespace velmora::bridge {

class PermissionRequests {
 public:
  // Holds the permit until destroyed; an empty permit means another request runs.
  class Permit {
   public:
    Permit() = default;
    explicit Permit(std::atomic<bool>* taken) : taken_(taken) {}
    Permit(Permit&& other) noexcept : taken_(other.taken_) { other.taken_ = nullptr; }
    Permit& operator=(Permit&& other) noexcept {
      if (this != &other) {
        release();
        taken_ = other.taken_;
        other.taken_ = nullptr;
      }
      return *this;
    }
    ~Permit() { release(); }
    explicit operator bool() const { return taken_ != nullptr; }

   private:
    void release() {
      if (taken_ != nullptr) taken_->store(false);
      taken_ = nullptr;
    }
    std::atomic<bool>* taken_ = nullptr;
  };

  Permit try_acquire() {
    bool expected = false;
    if (!taken_.compare_exchange_strong(expected, true)) return Permit();
    return Permit(&taken_);
  }

 private:
  std::atomic<bool> taken_{false};
};

}  // namespace velmora::bridge
