#pragma once
// Owners of what xcb hands out: a connection, closed with its owner, and a
// reply or error, freed with free().

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace velmora::platform::linux {

struct XcbDisconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

struct XcbFree {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

}  // namespace velmora::platform::linux
