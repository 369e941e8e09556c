#pragma once
// The one pre-warmed capture overlay: a hidden window for the main display whose
// page has loaded the overlay code and waits for the route of a real capture.
// The slot follows it from reservation through the page's wait, a lease by a
// capture start and the hand-over of the route, to its retirement; the binding
// carries the page's confirmation that it took the route back to the start.
//
// Thread ownership: any thread. `slot_mutex_` guards the slot and
// `binding_mutex_` the binding; only activate holds both, always slot first.
// Neither is held across a wait.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/warm/one_shot.h"
#include "platform/types.h"

namespace velmora::capture::warm {

struct Nothing {
  bool operator==(const Nothing&) const = default;
};

using RouteChannel = OneShot<std::string>;
using SignalChannel = OneShot<Nothing>;

struct Reservation {
  std::string capture_session_id;
  std::string display_id;
  std::string label;
  bool operator==(const Reservation&) const = default;
};

class CaptureWarmStore;

// While it exists the slot counts as leased; dropping it gives the slot back
// (when the slot still holds its label).
class CaptureWarmLease {
 public:
  CaptureWarmLease(CaptureWarmStore& store, Reservation reservation)
      : store_(&store), reservation_(std::move(reservation)) {}
  CaptureWarmLease(CaptureWarmLease&& other) noexcept
      : store_(std::exchange(other.store_, nullptr)), reservation_(std::move(other.reservation_)) {}
  CaptureWarmLease(const CaptureWarmLease&) = delete;
  CaptureWarmLease& operator=(const CaptureWarmLease&) = delete;
  CaptureWarmLease& operator=(CaptureWarmLease&&) = delete;
  ~CaptureWarmLease() { release(); }

  const Reservation& reservation() const { return reservation_; }
  void release();

 private:
  CaptureWarmStore* store_;
  Reservation reservation_;
};

class CaptureWarmStore {
 public:
  bool reserve(Reservation reservation);
  // The receiving end on which the waiting page gets its route.
  std::optional<RouteChannel::Receiver> ready(std::string_view label);
  std::optional<CaptureWarmLease> lease(const std::vector<platform::types::DisplayInfo>& displays);
  // Empties the slot and sends `route` to the waiting page; the receiving end of
  // the page's confirmation when the route was delivered.
  std::optional<SignalChannel::Receiver> activate(std::string_view label, std::string route);
  bool bound(std::string_view label);
  void cancel_binding(std::string_view label);
  std::optional<SignalChannel::Receiver> retirement(std::string_view label);
  bool retire(std::string_view label);
  void restore(std::string_view label);
  void finish_retirement(std::string_view label);
  bool remove(std::string_view label);
  bool owns(std::string_view label) const;
  // For good, at exit: the shell destroys its windows without their
  // bookkeeping, so the page's wait for its route and the retirement task are
  // ended here, and nothing can reserve a new overlay while the pools drain.
  void close();

 private:
  friend class CaptureWarmLease;
  void release_lease(const Reservation& reservation);

  struct Entry {
    std::optional<RouteChannel::Sender> waiter;
    std::optional<SignalChannel::Sender> retirement;
    Reservation reservation;
    bool leased = false;
    bool retiring = false;
  };
  struct Binding {
    std::string label;
    SignalChannel::Sender confirmation;
  };

  bool matches(std::string_view label) const { return slot_ && slot_->reservation.label == label; }

  mutable std::mutex slot_mutex_;
  std::optional<Entry> slot_;  // guarded by slot_mutex_
  bool closed_ = false;         // guarded by slot_mutex_
  std::mutex binding_mutex_;
  std::optional<Binding> binding_;  // guarded by binding_mutex_
};

}  // namespace velmora::capture::warm
