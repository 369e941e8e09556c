#pragma once
// The helper's raw standard-stream calls, each retried on EINTR.

#include <sys/types.h>

#include <string_view>

namespace velmora::native::protocol {

// Writes every byte or reports failure.
bool write_all(int fd, std::string_view bytes);

// One read of at most `size` bytes: the count, 0 at end of input, -1 on a
// failure other than an interruption.
ssize_t read_some(int fd, char* buffer, std::size_t size);

}  // namespace velmora::native::protocol
