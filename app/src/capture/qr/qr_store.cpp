/*
 * Writes a detected code as JSON, hands out recognition permits from an atomic count and drops a
 * session's stored results under the mutex.
 */
#include "capture/qr/qr_store.h"

namespace velmora::capture::qr {

core::json::Json DetectedQr::to_json() const {
  core::json::Json out = core::json::Json::object();
  out["id"] = id;
  out["text"] = text;
  out["url"] = url ? core::json::Json(*url) : core::json::Json(nullptr);
  out["host"] = host ? core::json::Json(*host) : core::json::Json(nullptr);
  return out;
}

std::optional<QrLinkStore::Permit> QrLinkStore::try_recognition_permit() {
  int free = free_permits_.load();
  while (free > 0) {
    // A failed exchange reloads `free`, so the loop ends at zero and the count never goes
    // negative.
    if (free_permits_.compare_exchange_weak(free, free - 1)) return Permit(free_permits_);
  }
  return std::nullopt;
}

void QrLinkStore::remove(std::string_view session_id) {
  std::lock_guard lock(mutex_);
  if (session_ && session_->session_id == session_id) session_.reset();
}

}  // namespace velmora::capture::qr
