#pragma once
// FFmpeg custom I/O over a file descriptor we opened ourselves (created
// exclusively, never by path inside FFmpeg). The opaque pointer is an `int*`.

#include <cstdint>

namespace velmora::native::linux_platform::media {

// Writes everything or reports an error; a short write is retried. FFmpeg 5.1
// hands the bytes as non-const.
int write_to_fd(void* opaque, std::uint8_t* data, int size);
// Seeks the descriptor, and answers its size for AVSEEK_SIZE.
std::int64_t seek_fd(void* opaque, std::int64_t offset, int whence);

}  // namespace velmora::native::linux_platform::media
