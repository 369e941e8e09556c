#pragma once

#include <cstddef>

namespace velmora::core {

// glibc raises its mmap threshold each time a large block is freed, so later
// buffers of that size come from the heaps of whichever thread held them and
// stay resident there once freed; over a day of use, or across the frames of
// one export, the process grows by megabytes per thread. With the threshold
// fixed at 256 KiB such blocks are mapped and go back to the system when freed.
void return_large_blocks_to_the_system();

// For a stretch of work that takes and frees blocks of up to `bytes` in turn:
// mapped afresh each time, every page of every block would fault in and be
// zeroed again. From here on such blocks come from the heaps, and a heap keeps
// that much freed memory at its top for the next one instead of trimming it.
void reuse_blocks_up_to(std::size_t bytes);

}  // namespace velmora::core
