/*
 * Keeps at most one pre-warmed overlay and moves it through its life by label. A reservation fills
 * the slot, ready parks the sender for the page's route in it, lease claims it for a capture, and
 * activate empties it and sends the route. From then on only the binding remains, through which
 * bound answers the receiver that activate returned. Retirement is the other way out, and a lease
 * and a retirement exclude each other.
 */
#include "capture/warm/capture_warm_store.h"

namespace velmora::capture::warm {

void CaptureWarmLease::release() {
  // Clearing the pointer first makes a second release, or the destructor of a moved-from lease, do
  // nothing.
  if (auto* store = std::exchange(store_, nullptr)) store->release_lease(reservation_);
}

bool CaptureWarmStore::reserve(Reservation reservation) {
  std::lock_guard lock(slot_mutex_);
  if (slot_ || closed_) return false;
  slot_ = Entry{std::nullopt, std::nullopt, std::move(reservation), false, false};
  return true;
}

std::optional<RouteChannel::Receiver> CaptureWarmStore::ready(std::string_view label) {
  std::lock_guard lock(slot_mutex_);
  if (!matches(label) || slot_->waiter || slot_->retiring) return std::nullopt;
  auto [sender, receiver] = RouteChannel::make();
  slot_->waiter = std::move(sender);
  return std::move(receiver);
}

std::optional<CaptureWarmLease> CaptureWarmStore::lease(const std::vector<platform::types::DisplayInfo>& displays) {
  Reservation seen;
  {
    std::lock_guard lock(slot_mutex_);
    // A page that has gone leaves its waiter in the slot, so receiver_open is what keeps a capture
    // from leasing it.
    if (!slot_ || slot_->leased || slot_->retiring || !slot_->waiter || !slot_->waiter->receiver_open())
      return std::nullopt;
    bool listed = false;
    for (const auto& display : displays) listed = listed || display.id == slot_->reservation.display_id;
    if (!listed) return std::nullopt;
    seen = slot_->reservation;
  }
  // Taken anew: the lease stands only if nothing changed in between.
  std::lock_guard lock(slot_mutex_);
  if (!slot_ || slot_->reservation != seen || slot_->leased || slot_->retiring) return std::nullopt;
  slot_->leased = true;
  return std::optional<CaptureWarmLease>(std::in_place, *this, std::move(seen));
}

void CaptureWarmStore::release_lease(const Reservation& reservation) {
  std::lock_guard lock(slot_mutex_);
  // Once activate has emptied the slot, a late release finds no matching label and leaves a newer
  // overlay under another label alone.
  if (matches(reservation.label)) slot_->leased = false;
}

std::optional<SignalChannel::Receiver> CaptureWarmStore::activate(std::string_view label, std::string route) {
  std::lock_guard slot_lock(slot_mutex_);
  if (!matches(label) || slot_->retiring) return std::nullopt;
  Entry entry = std::move(*slot_);
  slot_.reset();
  // The retirement task ends when its signal is dropped with the entry.
  if (!entry.waiter) return std::nullopt;
  auto [sender, receiver] = SignalChannel::make();
  {
    // The binding is stored before the route goes out, because the page may call bound as soon as
    // it wakes; a failed send takes it back.
    std::lock_guard binding_lock(binding_mutex_);
    binding_ = Binding{std::string(label), std::move(sender)};
  }
  if (entry.waiter->send(std::move(route))) return std::move(receiver);
  cancel_binding(label);
  return std::nullopt;
}

bool CaptureWarmStore::bound(std::string_view label) {
  std::optional<Binding> taken;
  {
    std::lock_guard lock(binding_mutex_);
    if (!binding_ || binding_->label != label) return false;
    taken = std::move(binding_);
    binding_.reset();
  }
  return taken->confirmation.send(Nothing{});
}

void CaptureWarmStore::cancel_binding(std::string_view label) {
  // Declared before the lock, so it is destroyed after the unlock and wakes the receiver outside
  // the mutex.
  std::optional<Binding> dropped;
  std::lock_guard lock(binding_mutex_);
  if (binding_ && binding_->label == label) {
    dropped = std::move(binding_);
    binding_.reset();
  }
}

std::optional<SignalChannel::Receiver> CaptureWarmStore::retirement(std::string_view label) {
  std::lock_guard lock(slot_mutex_);
  if (!matches(label) || slot_->retirement) return std::nullopt;
  auto [sender, receiver] = SignalChannel::make();
  slot_->retirement = std::move(sender);
  return std::move(receiver);
}

bool CaptureWarmStore::retire(std::string_view label) {
  std::lock_guard lock(slot_mutex_);
  if (!matches(label) || slot_->leased || slot_->retiring) return false;
  slot_->retiring = true;
  return true;
}

void CaptureWarmStore::restore(std::string_view label) {
  std::lock_guard lock(slot_mutex_);
  if (matches(label)) slot_->retiring = false;
}

void CaptureWarmStore::finish_retirement(std::string_view label) {
  std::lock_guard lock(slot_mutex_);
  // Dropping the sender ends the page's wait without a route; the slot itself stays occupied until
  // it is removed.
  if (matches(label) && slot_->retiring) slot_->waiter.reset();
}

bool CaptureWarmStore::remove(std::string_view label) {
  std::lock_guard lock(slot_mutex_);
  if (!matches(label)) return false;
  slot_.reset();
  return true;
}

void CaptureWarmStore::close() {
  {
    std::lock_guard lock(slot_mutex_);
    // Set under the same lock that empties the slot, so no reserve can slip in between.
    closed_ = true;
    slot_.reset();
  }
  std::optional<Binding> dropped;
  std::lock_guard lock(binding_mutex_);
  dropped = std::move(binding_);
  binding_.reset();
}

bool CaptureWarmStore::owns(std::string_view label) const {
  std::lock_guard lock(slot_mutex_);
  return matches(label);
}

}  // namespace velmora::capture::warm
