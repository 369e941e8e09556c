#include "shell/linux/x11_frame_watch.h"

#include <algorithm>
#include <thread>

namespace velmora::shell::linux_platform {
namespace {

template <class T>
using Reply = platform::linux::XcbReply<T>;

}  // namespace

std::optional<FrameWatch> FrameWatch::of(std::uint32_t client) {
  platform::linux::XcbConnection connection(xcb_connect(nullptr, nullptr));
  if (!connection || xcb_connection_has_error(connection.get())) return std::nullopt;
  xcb_connection_t* c = connection.get();
  // Window managers nest a client one or two windows deep; a chain longer
  // than this is not a frame.
  xcb_window_t window = client;
  for (int depth = 0; depth < 16; ++depth) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree) return std::nullopt;
    if (tree->parent == tree->root || tree->parent == XCB_NONE) return FrameWatch(std::move(connection), window);
    window = tree->parent;
  }
  return std::nullopt;
}

bool FrameWatch::wait_off_screen(std::chrono::milliseconds limit) {
  xcb_connection_t* c = connection_.get();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(20))) {
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, frame_), nullptr));
    // A window that is gone, or a connection that broke, shows nothing.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - std::chrono::steady_clock::now()));
  }
}

}  // namespace velmora::shell::linux_platform
