#pragma once
// Ownership of the malloc'd replies XCB hands out, from the moment they exist.

#include <cstdlib>
#include <memory>

namespace velmora::native::linux_platform {

struct XcbFree {
  void operator()(void* p) const { std::free(p); }
};

template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

}  // namespace velmora::native::linux_platform
