// The properties of a client window the listing reads: its title (EWMH, else
// ICCCM in Latin-1 or UTF-8), process, class, EWMH window type and
// keep-above state, and the window manager's stacking order.

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "linux/xcb_reply.h"
#include "linux/xcb_screen_connection.h"

namespace velmora::native::linux_platform {

using screenshot::WindowRole;

namespace {

// Each Latin-1 byte is the code point of the same number, so bytes from 0x80 up become exactly two
// UTF-8 bytes. For example 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9. The reserve is
// therefore only a lower bound, and the string may still grow.
std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

// An EWMH name that is missing or empty falls through to the ICCCM one; when that cannot be read
// either, the title is empty.
std::string XcbScreen::Connection::title(xcb_window_t window) const {
  if (has_ewmh) {
    xcb_ewmh_get_utf8_strings_reply_t name;
    // The EWMH calls take a non-const connection while this method is const, hence the casts here
    // and in the methods below.
    if (xcb_ewmh_get_wm_name_reply(const_cast<xcb_ewmh_connection_t*>(&ewmh),
                                   xcb_ewmh_get_wm_name(const_cast<xcb_ewmh_connection_t*>(&ewmh), window), &name,
                                   nullptr)) {
      // The strings point into the reply and are bounded by their length, so they are copied
      // before the wipe frees it.
      std::string text(name.strings, name.strings_len);
      xcb_ewmh_get_utf8_strings_reply_wipe(&name);
      if (!text.empty()) return text;
    }
  }
  xcb_icccm_get_text_property_reply_t name;
  if (!xcb_icccm_get_wm_name_reply(c, xcb_icccm_get_wm_name(c, window), &name, nullptr)) return {};
  std::string text(name.name, name.name_len);
  // An atom still at XCB_NONE must not count as a match. Every encoding other than UTF8_STRING is
  // converted as Latin-1.
  const bool utf8 = name.encoding == utf8_string && utf8_string != XCB_NONE;
  xcb_icccm_get_text_property_reply_wipe(&name);
  return utf8 ? text : latin1_to_utf8(text);
}

// The window's own _NET_WM_PID is preferred; without a positive one the X-Resource extension is
// asked which process owns the window's client. 0 means unknown.
std::int32_t XcbScreen::Connection::pid(xcb_window_t window) const {
  std::uint32_t value = 0;
  if (has_ewmh && xcb_ewmh_get_wm_pid_reply(const_cast<xcb_ewmh_connection_t*>(&ewmh),
                                            xcb_ewmh_get_wm_pid(const_cast<xcb_ewmh_connection_t*>(&ewmh), window),
                                            &value, nullptr) &&
      value > 0)
    return static_cast<std::int32_t>(value);
  if (!has_res) return 0;
  // The extension accepts a resource id in place of a client, so the window itself names the
  // client that made it.
  xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  XcbReply<xcb_res_query_client_ids_reply_t> ids(
      xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
  if (!ids) return 0;
  for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem; xcb_res_client_id_value_next(&it)) {
    // An entry may carry another kind of id or no value at all; the length is checked before the
    // first value is read.
    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1)
      return static_cast<std::int32_t>(*xcb_res_client_id_value_value(it.data));
  }
  return 0;
}

// Of the two strings in WM_CLASS this returns the class, not the instance name; it is empty when
// the property cannot be read.
std::string XcbScreen::Connection::class_name(xcb_window_t window) const {
  xcb_icccm_get_wm_class_reply_t wm_class;
  if (!xcb_icccm_get_wm_class_reply(c, xcb_icccm_get_wm_class(c, window), &wm_class, nullptr)) return {};
  // The pointer leads into the reply, so the text is copied before the wipe, and a null one must
  // not reach the std::string constructor.
  std::string name = wm_class.class_name ? wm_class.class_name : "";
  xcb_icccm_get_wm_class_reply_wipe(&wm_class);
  return name;
}

// A window that states no type, or none the table knows, counts as normal, as does every window
// when EWMH is unavailable.
WindowRole XcbScreen::Connection::role(xcb_window_t window) const {
  if (!has_ewmh) return WindowRole::normal;
  auto* e = const_cast<xcb_ewmh_connection_t*>(&ewmh);
  xcb_ewmh_get_atoms_reply_t types;
  if (!xcb_ewmh_get_wm_window_type_reply(e, xcb_ewmh_get_wm_window_type(e, window), &types, nullptr))
    return WindowRole::normal;
  WindowRole role = WindowRole::normal;
  // The atoms are numbers held by this connection, so the table is built at run time. Dropdown,
  // popup and combo windows all share the menu role.
  const std::pair<xcb_atom_t, WindowRole> table[] = {
      {e->_NET_WM_WINDOW_TYPE_DESKTOP, WindowRole::desktop},
      {e->_NET_WM_WINDOW_TYPE_DOCK, WindowRole::dock},
      {e->_NET_WM_WINDOW_TYPE_TOOLBAR, WindowRole::toolbar},
      {e->_NET_WM_WINDOW_TYPE_MENU, WindowRole::menu},
      {e->_NET_WM_WINDOW_TYPE_DROPDOWN_MENU, WindowRole::menu},
      {e->_NET_WM_WINDOW_TYPE_POPUP_MENU, WindowRole::menu},
      {e->_NET_WM_WINDOW_TYPE_COMBO, WindowRole::menu},
      {e->_NET_WM_WINDOW_TYPE_UTILITY, WindowRole::utility},
      {e->_NET_WM_WINDOW_TYPE_SPLASH, WindowRole::splash},
      {e->_NET_WM_WINDOW_TYPE_DIALOG, WindowRole::dialog},
      {e->_NET_WM_WINDOW_TYPE_TOOLTIP, WindowRole::tooltip},
      {e->_NET_WM_WINDOW_TYPE_NOTIFICATION, WindowRole::notification},
      {e->_NET_WM_WINDOW_TYPE_NORMAL, WindowRole::normal},
  };
  // The first type this table knows wins, as the window manager reads them.
  bool found = false;
  // The outer loop follows the window's order of preference, not the table's: an unknown type
  // followed by DIALOG and NORMAL gives dialog. The flag is needed because the break leaves only
  // the inner loop, and because a matched NORMAL looks the same as the default role.
  for (std::uint32_t i = 0; i < types.atoms_len && !found; ++i) {
    for (const auto& [atom, r] : table) {
      if (types.atoms[i] == atom) {
        role = r;
        found = true;
        break;
      }
    }
  }
  xcb_ewmh_get_atoms_reply_wipe(&types);
  return role;
}

bool XcbScreen::Connection::keep_above(xcb_window_t window) const {
  if (!has_ewmh) return false;
  auto* e = const_cast<xcb_ewmh_connection_t*>(&ewmh);
  xcb_ewmh_get_atoms_reply_t states;
  if (!xcb_ewmh_get_wm_state_reply(e, xcb_ewmh_get_wm_state(e, window), &states, nullptr)) return false;
  // The search result is kept as a bool because the atoms belong to the reply, which is wiped
  // next.
  const bool above = std::find(states.atoms, states.atoms + states.atoms_len, e->_NET_WM_STATE_ABOVE) !=
                     states.atoms + states.atoms_len;
  xcb_ewmh_get_atoms_reply_wipe(&states);
  return above;
}

std::vector<xcb_window_t> XcbScreen::Connection::stacking() const {
  if (has_ewmh) {
    auto* e = const_cast<xcb_ewmh_connection_t*>(&ewmh);
    xcb_ewmh_get_windows_reply_t list;
    // Only a failed read leads to the fallback; a list that was read but is empty is returned as
    // it is.
    if (xcb_ewmh_get_client_list_stacking_reply(e, xcb_ewmh_get_client_list_stacking(e, 0), &list, nullptr)) {
      std::vector<xcb_window_t> windows(list.windows, list.windows + list.windows_len);
      xcb_ewmh_get_windows_reply_wipe(&list);
      return windows;
    }
  }
  // The X protocol lists children from bottom to top, so the fallback keeps the back-to-front
  // order. These are direct children of the root, which can be window manager frames rather than
  // client windows.
  XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root()), nullptr));
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

}  // namespace velmora::native::linux_platform
