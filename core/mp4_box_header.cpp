/*
 * Reads a box header of 8 or 16 bytes with pread, which leaves the descriptor's file position
 * alone, and decodes its big-endian numbers. The result starts out as unreadable, so a failed read
 * just returns it as it stands.
 */
#include "core/mp4_box_header.h"

#include <unistd.h>

#include <array>
#include <cerrno>

namespace velmora::core {
namespace {

bool read_exactly(int fd, unsigned char* into, std::size_t n, std::uint64_t at) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, into, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended before the `size` the caller gave, which counts as a failed read,
    // not as cut_short.
    if (got <= 0) return false;
    into += got;
    at += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

std::uint64_t big_endian(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

Mp4BoxHeader read_mp4_box_header(int fd, std::uint64_t at, std::uint64_t size) {
  Mp4BoxHeader box;
  std::array<unsigned char, 16> header{};
  // The first test guards the second: unsigned `size - at` would wrap to a huge number.
  if (at > size || size - at < 8) {
    box.read = Mp4BoxRead::cut_short;
    return box;
  }
  if (!read_exactly(fd, header.data(), 8, at)) return box;
  box.type.assign(reinterpret_cast<const char*>(header.data() + 4), 4);
  box.length = big_endian(header.data(), 4);
  // A 32-bit length of 1 says that the real length follows the type as 64 bits.
  if (box.length == 1) {
    box.header_bytes = 16;
    if (size - at < 16) {
      box.read = Mp4BoxRead::cut_short;
      return box;
    }
    if (!read_exactly(fd, header.data() + 8, 8, at + 8)) return box;
    box.length = big_endian(header.data() + 8, 8);
  } else if (box.length == 0) {
    // For example, a box at 600 in a file of 1000 bytes gets length 400.
    box.length = size - at;
  }
  box.read = Mp4BoxRead::box;
  return box;
}

}  // namespace velmora::core
