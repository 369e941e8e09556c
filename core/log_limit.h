#pragma once
// A cap on what a process writes through log::line (core/log.h).

#include <cstddef>

namespace velmora::core::log {

// Caps what this process writes through `line` from now on at `bytes` in all.
// A line that would pass the cap is dropped; the first one dropped leaves one
// "log-limit" line in its place (within the cap). Lines of events ending in
// "-failed" are never dropped (nor counted). For a helper whose reader keeps
// only so much of its standard error and gives up on it beyond that.
void limit_output(std::size_t bytes);

}  // namespace velmora::core::log
