/*
 * Drops all remembered elements whenever the change count differs, and leaves failed look-ups
 * unremembered so that the next call asks again.
 */
#include "capture/accessibility/application_cache.h"

namespace velmora::capture::accessibility {

Element ApplicationCache::find(std::int32_t pid, std::uint64_t changes, const LookUp& look_up) {
  if (changes != changes_) {
    found_.clear();
    changes_ = changes;
  }
  if (auto known = found_.find(pid); known != found_.end()) return known->second;
  Element element = look_up(pid);
  if (element) found_[pid] = element;
  return element;
}

}  // namespace velmora::capture::accessibility
