#pragma once
// The header of one top-level MP4 box, read through a descriptor: the walks
// that find where a recorder's fragmented file stops being whole (recovery in
// velmora, joins in velmora-native) both step from box to box this way.

#include <cstdint>
#include <string>

namespace velmora::core {

enum class Mp4BoxRead {
  box,         // `type` and `length` hold the box
  cut_short,   // the file ends inside the header
  unreadable,  // pread failed
};

struct Mp4BoxHeader {
  Mp4BoxRead read = Mp4BoxRead::unreadable;
  std::string type;         // four bytes
  std::uint64_t length = 0;  // as the header says; a length of 0 runs to `size`
  int header_bytes = 8;      // 16 with a 64-bit length
};

// The box whose header starts `at` in a file of `size` bytes. The length is
// not checked against the file or the header: callers judge what it means.
Mp4BoxHeader read_mp4_box_header(int fd, std::uint64_t at, std::uint64_t size);

}  // namespace velmora::core
