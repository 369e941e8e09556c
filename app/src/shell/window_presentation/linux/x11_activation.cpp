#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/linux/xcb_handles.h"
#include "shell/window_presentation/external_activation.h"

namespace velmora::shell::window_presentation {
namespace {

using Disconnect = platform::linux::XcbDisconnect;
template <class T>
using Reply = platform::linux::XcbReply<T>;

xcb_atom_t atom_of(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_intern_atom_cookie_t intern(xcb_connection_t* c, std::string_view name) {
  return xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.data());
}

// The 32-bit list a property reply holds, when it has `type`.
std::optional<std::vector<std::uint32_t>> long_list(const xcb_get_property_reply_t* reply, xcb_atom_t type) {
  if (!reply || reply->type != type || reply->format != 32) return std::nullopt;
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  const int count = xcb_get_property_value_length(reply) / 4;
  return std::vector<std::uint32_t>(values, values + count);
}

// On a connection of its own, so the GTK main loop never waits for the X
// server: the window manager's client list gives the top-levels (their pids
// asked for all at once), and the first whose _NET_WM_PID is `pid` is
// activated as a pager would.
bool activate(std::uint32_t pid) {
  int screen_number = 0;
  std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, &screen_number));
  xcb_connection_t* c = connection.get();
  if (!c || xcb_connection_has_error(c)) return false;
  auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && roots.rem > 0; ++i) xcb_screen_next(&roots);
  if (roots.rem == 0) return false;
  const xcb_window_t root = roots.data->root;

  auto client_list_cookie = intern(c, "_NET_CLIENT_LIST");
  auto wm_pid_cookie = intern(c, "_NET_WM_PID");
  auto active_cookie = intern(c, "_NET_ACTIVE_WINDOW");
  const xcb_atom_t client_list = atom_of(c, client_list_cookie);
  const xcb_atom_t wm_pid = atom_of(c, wm_pid_cookie);
  const xcb_atom_t active = atom_of(c, active_cookie);
  if (client_list == XCB_ATOM_NONE || wm_pid == XCB_ATOM_NONE || active == XCB_ATOM_NONE) return false;

  Reply<xcb_get_property_reply_t> listed(
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, client_list, XCB_ATOM_WINDOW, 0, 4096), nullptr));
  auto clients = long_list(listed.get(), XCB_ATOM_WINDOW);
  if (!clients) return false;  // no window manager keeps a client list

  std::vector<xcb_get_property_cookie_t> pids;
  pids.reserve(clients->size());
  for (std::uint32_t client : *clients) pids.push_back(xcb_get_property(c, 0, client, wm_pid, XCB_ATOM_CARDINAL, 0, 1));
  std::optional<xcb_window_t> target;
  for (std::size_t i = 0; i < pids.size(); ++i) {
    // Every reply is taken, the ones after a match too, so none is left queued.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, pids[i], nullptr));
    auto owner = long_list(reply.get(), XCB_ATOM_CARDINAL);
    if (!target && owner && !owner->empty() && (*owner)[0] == pid) target = (*clients)[i];
  }
  if (!target) return false;

  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.window = *target;
  event.type = active;
  event.format = 32;
  event.data.data32[0] = 2;  // source: a pager, so the request is honoured
  event.data.data32[1] = XCB_CURRENT_TIME;
  auto sent = xcb_send_event_checked(c, 0, root,
                                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                     reinterpret_cast<const char*>(&event));
  Reply<xcb_generic_error_t> error(xcb_request_check(c, sent));
  return !error;
}

}  // namespace

std::future<bool> activate_external_application(std::uint32_t pid) {
  std::promise<bool> answer;
  answer.set_value(activate(pid));
  return answer.get_future();
}

}  // namespace velmora::shell::window_presentation
