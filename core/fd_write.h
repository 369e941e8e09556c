#pragma once
// Writing a whole buffer to a descriptor: write(2) may take less than asked,
// and a signal may interrupt it before it takes anything.

#include <cstddef>
#include <string_view>

namespace velmora::core {

// False on the first error other than EINTR; errno tells which.
bool write_all(int fd, const void* data, std::size_t size);

inline bool write_all(int fd, std::string_view text) { return write_all(fd, text.data(), text.size()); }

}  // namespace velmora::core
