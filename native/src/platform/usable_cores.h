#pragma once
// The processors this process may run on: fewer than the machine's under
// taskset or a container's CPU set, so work split across threads does not
// outnumber them.

namespace velmora::native::platform {

// At least 1.
unsigned usable_cores();

}  // namespace velmora::native::platform
