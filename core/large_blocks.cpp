#include "core/large_blocks.h"

#include <malloc.h>

namespace velmora::core {

void return_large_blocks_to_the_system() {
  constexpr int kMmapThresholdBytes = 256 * 1024;
  mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
}

}  // namespace velmora::core
