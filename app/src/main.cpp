#include <malloc.h>

#include "startup/run.h"

// Every pool thread gets a malloc arena of its own, and glibc raises its mmap
// threshold each time a large block is freed, so the megabyte buffers of images
// and files (a History re-edit reads and writes several) stay behind in the
// arena of whichever thread last held them: over a day the process grows by a
// few MiB per thread. With a fixed threshold such blocks are mapped and
// returned to the system when freed.
constexpr int kMmapThresholdBytes = 256 * 1024;

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
  return velmora::startup::run(argc, argv);
}
