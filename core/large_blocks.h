#pragma once

namespace velmora::core {

// glibc raises its mmap threshold each time a large block is freed, so later
// buffers of that size come from the heaps of whichever thread held them and
// stay resident there once freed; over a day of use, or across the frames of
// one export, the process grows by megabytes per thread. With the threshold
// fixed at 256 KiB such blocks are mapped and go back to the system when freed.
void return_large_blocks_to_the_system();

}  // namespace velmora::core
