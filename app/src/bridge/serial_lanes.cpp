/*
 * Keeps one strand and a count of unfinished pieces per lane, creating the entry on first use and
 * erasing it when the count returns to zero.
 */
#include "bridge/serial_lanes.h"

namespace velmora::bridge {

SerialLanes::Strand SerialLanes::enter(const std::string& lane) {
  std::lock_guard lock(mutex_);
  auto found = lanes_.find(lane);
  if (found == lanes_.end()) found = lanes_.emplace(lane, Lane{asio::make_strand(pool_)}).first;
  // Counted before the caller posts, so a piece finishing meanwhile cannot erase the lane.
  ++found->second.queued;
  return found->second.strand;
}

void SerialLanes::leave(const std::string& lane) {
  std::lock_guard lock(mutex_);
  auto found = lanes_.find(lane);
  if (found != lanes_.end() && --found->second.queued == 0) lanes_.erase(found);
}

std::size_t SerialLanes::open_lanes() const {
  std::lock_guard lock(mutex_);
  return lanes_.size();
}

}  // namespace velmora::bridge
