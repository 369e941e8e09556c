// The windows a display recording keeps out: found from the root's children
// and the window manager's client list, with their sharing property, their
// process and their WM_TRANSIENT_FOR chain.

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>

#include "linux/screen_stream_grabber_state.h"
#include "linux/xcb_reply.h"

namespace velmora::native::linux_platform {

// Finds the top-levels to repair: those that carry the sharing property set
// to 0, belong to an excluded process or are our own overlays, on the
// top-level itself or on the client the window manager framed in it; and
// the windows transient for one of those (the tooltips and menus a toolkit
// opens for a window are top-levels of their own).
void ScreenStreamGrabber::State::refresh_membership() {
  membership_stale = false;
  excluded.clear();
  known_children.clear();
  XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
  if (!tree) return;
  std::vector<std::pair<xcb_window_t, xcb_window_t>> candidates;  // window, its top-level
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    if (background_source && background_source->is_probe(children[i])) continue;
    candidates.emplace_back(children[i], children[i]);
    known_children.insert(children[i]);
  }

  XcbReply<xcb_get_property_reply_t> clients(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, client_list_atom, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr));
  if (clients && clients->format == 32) {
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(clients.get()));
    const int count = xcb_get_property_value_length(clients.get()) / 4;
    for (int i = 0; i < count; ++i) candidates.emplace_back(ids[i], top_level(ids[i]));
  }

  const bool by_pid = !excluded_pids.empty();
  std::vector<xcb_get_property_cookie_t> sharing, pids, transient;
  std::vector<xcb_res_query_client_ids_cookie_t> owners;
  for (const auto& [window, top] : candidates) {
    // Selected before reading, so a change after the read is not missed.
    select(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
    sharing.push_back(xcb_get_property(c, 0, window, sharing_atom, XCB_ATOM_CARDINAL, 0, 1));
    transient.push_back(xcb_get_property(c, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1));
    if (by_pid) pids.push_back(xcb_get_property(c, 0, window, pid_atom, XCB_ATOM_CARDINAL, 0, 1));
    if (by_pid && has_res) {
      xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
      owners.push_back(xcb_res_query_client_ids(c, 1, &spec));
    }
  }
  const std::set<std::uint32_t> own = overlays ? overlays->windows() : std::set<std::uint32_t>{};
  std::vector<bool> out(candidates.size(), false);
  std::vector<xcb_window_t> owner_of(candidates.size(), XCB_NONE);
  std::set<xcb_window_t> left_out;  // clients and top-levels both
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto [window, top] = candidates[i];
    bool leave = own.contains(window);
    XcbReply<xcb_get_property_reply_t> value(xcb_get_property_reply(c, sharing[i], nullptr));
    if (value && value->format == 32 && xcb_get_property_value_length(value.get()) >= 4)
      leave = leave || *static_cast<const std::uint32_t*>(xcb_get_property_value(value.get())) == 0;
    XcbReply<xcb_get_property_reply_t> parent(xcb_get_property_reply(c, transient[i], nullptr));
    if (parent && parent->format == 32 && xcb_get_property_value_length(parent.get()) >= 4)
      owner_of[i] = *static_cast<const xcb_window_t*>(xcb_get_property_value(parent.get()));
    if (by_pid) {
      XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, pids[i], nullptr));
      if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4) {
        const auto p = static_cast<std::int32_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())));
        leave = leave || std::find(excluded_pids.begin(), excluded_pids.end(), p) != excluded_pids.end();
      }
    }
    if (by_pid && has_res) {
      XcbReply<xcb_res_query_client_ids_reply_t> ids(xcb_res_query_client_ids_reply(c, owners[i], nullptr));
      if (ids) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem; xcb_res_client_id_value_next(&it)) {
          if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) ||
              xcb_res_client_id_value_value_length(it.data) < 1)
            continue;
          const auto p = static_cast<std::int32_t>(*xcb_res_client_id_value_value(it.data));
          leave = leave || std::find(excluded_pids.begin(), excluded_pids.end(), p) != excluded_pids.end();
        }
      }
    }
    if (!leave) continue;
    out[i] = true;
    left_out.insert(window);
    left_out.insert(top);
  }
  // A menu opened from a menu is transient for the first one: followed to
  // the end of the chain.
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (out[i] || owner_of[i] == XCB_NONE || !left_out.contains(owner_of[i])) continue;
      out[i] = grew = true;
      left_out.insert(candidates[i].first);
      left_out.insert(candidates[i].second);
    }
  }
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (out[i]) excluded.insert(candidates[i].second);
}

}  // namespace velmora::native::linux_platform
