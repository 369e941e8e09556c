/*
 * Sets process-wide glibc malloc thresholds; a block served by mmap goes back to the system when
 * freed.
 */
#include "core/large_blocks.h"

#include <malloc.h>

#include <algorithm>
#include <climits>

namespace velmora::core {

void return_large_blocks_to_the_system() {
  constexpr int kMmapThresholdBytes = 256 * 1024;
  mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
}

void reuse_blocks_up_to(std::size_t bytes) {
  // Capping at INT_MAX / 4 keeps capped * 4 within int.
  const int capped = static_cast<int>(std::min<std::size_t>(bytes, INT_MAX / 4));
  mallopt(M_MMAP_THRESHOLD, capped);
  mallopt(M_TRIM_THRESHOLD, capped * 4);
}

}  // namespace velmora::core
