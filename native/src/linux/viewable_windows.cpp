/*
 * Lists the root's visible children in the order the server's tree reply gives them. One tree
 * query supplies the ids, then geometry and attributes are requested for the whole list before a
 * reply is awaited, with both cookie vectors indexed like the children.
 */
#include "linux/viewable_windows.h"

#include "linux/xcb_reply.h"

namespace velmora::native::linux_platform {

std::vector<ViewableWindow> viewable_children(xcb_connection_t* c, xcb_window_t root) {
  XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
  if (!tree) return {};
  // Points into the tree reply, so tree must stay alive while children is read.
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  // Every request first, then every reply: one round trip, not two a window.
  std::vector<xcb_get_geometry_cookie_t> geometry;
  std::vector<xcb_get_window_attributes_cookie_t> attributes;
  for (int i = 0; i < count; ++i) {
    geometry.push_back(xcb_get_geometry(c, children[i]));
    attributes.push_back(xcb_get_window_attributes(c, children[i]));
  }
  std::vector<ViewableWindow> shown;
  for (int i = 0; i < count; ++i) {
    XcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, geometry[i], nullptr));
    XcbReply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
    // A window destroyed after the tree query has no replies and is skipped.
    if (!g || !a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
    const std::int64_t border = g->border_width;
    // X reports the size without the border: width 100 with border 2 covers 104 pixels.
    shown.push_back({children[i], {g->x, g->y, g->width + 2 * border, g->height + 2 * border}, border, g->depth == 32});
  }
  return shown;
}

}  // namespace velmora::native::linux_platform
