#pragma once
// The QR codes found in the screenshot of one capture window: the results of at
// most one session at a time, for the window that asked, with the flags that
// keep opening a link single-flight.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace velmora::capture::qr {

struct DetectedQr {
  std::string id;    // a fresh version 4 UUID
  std::string text;  // as the helper decoded it
  std::optional<std::string> url;
  std::optional<std::string> host;

  core::json::Json to_json() const;
  bool operator==(const DetectedQr&) const = default;
};

struct QrSession {
  std::string session_id;
  std::string owner_label;
  std::vector<DetectedQr> results;
  bool opening = false;  // an open of one of its links is under way
  bool opened = false;   // one of its links was opened
};

class QrLinkStore {
 public:
  static constexpr int recognition_permits = 2;

  // One of the recognition permits, taken without waiting.
  class Permit {
   public:
    explicit Permit(std::atomic<int>& free) : free_(&free) {}
    Permit(Permit&& other) noexcept : free_(std::exchange(other.free_, nullptr)) {}
    Permit& operator=(Permit&&) = delete;
    ~Permit() {
      if (free_) free_->fetch_add(1);
    }

   private:
    std::atomic<int>* free_;
  };

  std::optional<Permit> try_recognition_permit();
  // Raises the recognition generation and answers the new value.
  std::uint64_t next_generation() { return generation_.fetch_add(1) + 1; }
  std::uint64_t generation() const { return generation_.load(); }

  template <class F>
  auto with_session(F&& f) {
    std::lock_guard lock(mutex_);
    return f(session_);
  }

  // Forgets the stored results when they belong to `session_id`.
  void remove(std::string_view session_id);

 private:
  std::mutex mutex_;
  std::optional<QrSession> session_;  // guarded by mutex_
  std::atomic<int> free_permits_{recognition_permits};
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace velmora::capture::qr
