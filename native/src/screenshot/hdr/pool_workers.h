#pragma once
// Work that takes its items in order from a shared counter, on several of a
// band pool's threads at once: row bands would tie each thread to rows fixed
// in advance, so that a thread whose rows are decoded last would wait while
// the others idle.

#include <cstdint>
#include <functional>

#include "image/band_pool.h"

namespace velmora::native::screenshot::hdr {

// Calls work() on up to one thread of the pool each, the caller's among them
// (once inline without a pool), and returns when every call has. The pool
// splits `rows` as it would for row bands, so a picture's height gives every
// thread a call; the rows of each band are not used.
inline void on_pool_threads(image::BandPool* pool, std::uint32_t rows, const std::function<void()>& work) {
  image::for_rows(pool, static_cast<std::int32_t>(rows), [&](std::int32_t, std::int32_t) { work(); });
}

}  // namespace velmora::native::screenshot::hdr
