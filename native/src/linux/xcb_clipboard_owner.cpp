#include "linux/xcb_clipboard_owner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/log.h"
#include "core/unique_fd.h"

namespace velmora::native::linux_platform {
namespace {

using screenshot::ClipboardItem;
using screenshot::ClipboardOwnerError;

// What the owner writes on the report pipe before it closes it.
constexpr char kOwned = 'o';
constexpr char kNoDisplay = 'd';
constexpr char kRefused = 'r';
// The owner's report pipe after its descriptors are rearranged.
constexpr int kReportFd = 3;
constexpr std::size_t kIncrChunk = 256 * 1024;

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct ConnectionCloser {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// Interns every name in one round trip: all requests go out before the first
// reply is awaited. NONE for a name whose reply did not come.
std::vector<xcb_atom_t> intern_all(xcb_connection_t* c, const std::vector<std::string_view>& names) {
  std::vector<xcb_intern_atom_cookie_t> cookies;
  cookies.reserve(names.size());
  for (std::string_view name : names)
    cookies.push_back(xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()));
  std::vector<xcb_atom_t> atoms;
  atoms.reserve(names.size());
  for (const xcb_intern_atom_cookie_t& cookie : cookies) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr), std::free);
    atoms.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
  }
  return atoms;
}

xcb_window_t selection_owner(xcb_connection_t* c, xcb_atom_t selection) {
  Reply<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), std::free);
  return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
}

// One INCR transfer in flight: the next chunk goes out when the requestor
// deletes the property.
struct Transfer {
  xcb_window_t requestor;
  xcb_atom_t property;
  xcb_atom_t type;
  const std::string* bytes;
  std::size_t offset;
};

class Owner {
 public:
  Owner(xcb_connection_t* c, const ClipboardItem& item) : c_(c), item_(item) {}

  char take_selection() {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen) return kNoDisplay;
    std::vector<std::string_view> names{"CLIPBOARD",    "TARGETS",      "TIMESTAMP",
                                        "INCR",         "CLIPBOARD_MANAGER", "SAVE_TARGETS",
                                        "VELMORA_CLIPBOARD_STAMP"};
    for (const auto& r : item_.representations) names.push_back(r.type);
    const std::vector<xcb_atom_t> atoms = intern_all(c_, names);
    clipboard_ = atoms[0];
    targets_atom_ = atoms[1];
    timestamp_atom_ = atoms[2];
    incr_ = atoms[3];
    manager_ = atoms[4];
    save_targets_ = atoms[5];
    stamp_property_ = atoms[6];
    types_.assign(atoms.begin() + 7, atoms.end());
    if (clipboard_ == XCB_ATOM_NONE || std::ranges::count(types_, XCB_ATOM_NONE) > 0) return kNoDisplay;

    // Bytes per ChangeProperty request, less its 24-byte header.
    const std::size_t max_request = std::size_t{xcb_get_maximum_request_length(c_)} * 4;
    chunk_ = std::min(kIncrChunk, max_request > 1024 ? max_request - 1024 : max_request / 2);

    window_ = xcb_generate_id(c_);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    // ICCCM wants a real server time for SetSelectionOwner, not CurrentTime:
    // a zero-length append makes the server send one in a PropertyNotify.
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, stamp_property_, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c_);
    while (true) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_wait_for_event(c_), std::free);
      if (!event) return kNoDisplay;
      if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
      auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
      if (notify->window == window_ && notify->atom == stamp_property_) {
        time_ = notify->time;
        break;
      }
    }
    xcb_set_selection_owner(c_, window_, clipboard_, time_);
    if (selection_owner(c_, clipboard_) != window_) return kRefused;
    return kOwned;
  }

  // A running clipboard manager copies the item, so it stays pasteable even
  // when this owner has gone.
  void ask_manager_to_save() {
    if (manager_ == XCB_ATOM_NONE || selection_owner(c_, manager_) == XCB_WINDOW_NONE) return;
    xcb_convert_selection(c_, window_, manager_, save_targets_, stamp_property_, time_);
    xcb_flush(c_);
  }

  // Returns when the clipboard is taken by another client or the connection closes.
  void serve() {
    while (true) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_wait_for_event(c_), std::free);
      if (!event) return;
      switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
          answer(*reinterpret_cast<xcb_selection_request_event_t*>(event.get()));
          break;
        case XCB_SELECTION_CLEAR:
          if (reinterpret_cast<xcb_selection_clear_event_t*>(event.get())->selection == clipboard_) return;
          break;
        case XCB_PROPERTY_NOTIFY: advance(*reinterpret_cast<xcb_property_notify_event_t*>(event.get())); break;
        case 0: forget_failed(*reinterpret_cast<xcb_generic_error_t*>(event.get())); break;
        default: break;
      }
      xcb_flush(c_);
    }
  }

 private:
  void answer(const xcb_selection_request_event_t& request) {
    // Obsolete requestors name no property; ICCCM says to use the target.
    const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
    bool served = request.selection == clipboard_;
    if (!served) {
    } else if (request.target == targets_atom_) {
      std::vector<xcb_atom_t> atoms{targets_atom_, timestamp_atom_};
      atoms.insert(atoms.end(), types_.begin(), types_.end());
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                          static_cast<std::uint32_t>(atoms.size()), atoms.data());
    } else if (request.target == timestamp_atom_) {
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &time_);
    } else if (auto at = std::ranges::find(types_, request.target); at != types_.end()) {
      const std::string& bytes = item_.representations[static_cast<std::size_t>(at - types_.begin())].bytes;
      if (bytes.size() <= chunk_) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                            static_cast<std::uint32_t>(bytes.size()), bytes.data());
      } else {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &mask);
        const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, incr_, 32, 1, &size);
        std::erase_if(transfers_, [&](const Transfer& t) {
          return t.requestor == request.requestor && t.property == property;
        });
        transfers_.push_back(Transfer{request.requestor, property, request.target, &bytes, 0});
      }
    } else {
      served = false;  // MULTIPLE and every type not offered
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = served ? property : xcb_atom_t{XCB_ATOM_NONE};
    xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
  }

  void advance(const xcb_property_notify_event_t& event) {
    if (event.state != XCB_PROPERTY_DELETE) return;
    auto at = std::ranges::find_if(transfers_, [&](const Transfer& t) {
      return t.requestor == event.window && t.property == event.atom;
    });
    if (at == transfers_.end()) return;
    const std::size_t left = at->bytes->size() - at->offset;
    const std::size_t n = std::min(left, chunk_);
    // The last, zero-length chunk tells the requestor the transfer is over.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, at->requestor, at->property, at->type, 8,
                        static_cast<std::uint32_t>(n), at->bytes->data() + at->offset);
    at->offset += n;
    if (n == 0) transfers_.erase(at);
  }

  // A requestor that vanished mid-transfer leaves a BadWindow behind.
  void forget_failed(const xcb_generic_error_t& error) {
    if (error.error_code != XCB_WINDOW) return;
    std::erase_if(transfers_, [&](const Transfer& t) { return t.requestor == error.resource_id; });
  }

  xcb_connection_t* c_;
  const ClipboardItem& item_;
  std::vector<xcb_atom_t> types_;
  std::vector<Transfer> transfers_;
  std::size_t chunk_ = kIncrChunk;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  xcb_timestamp_t time_ = XCB_CURRENT_TIME;
  xcb_atom_t clipboard_ = XCB_ATOM_NONE;
  xcb_atom_t targets_atom_ = XCB_ATOM_NONE;
  xcb_atom_t timestamp_atom_ = XCB_ATOM_NONE;
  xcb_atom_t incr_ = XCB_ATOM_NONE;
  xcb_atom_t manager_ = XCB_ATOM_NONE;
  xcb_atom_t save_targets_ = XCB_ATOM_NONE;
  xcb_atom_t stamp_property_ = XCB_ATOM_NONE;
};

void report(char what) {
  while (::write(kReportFd, &what, 1) < 0 && errno == EINTR) {
  }
  ::close(kReportFd);
}

// Runs in the detached grandchild; never returns.
[[noreturn]] void run_owner(const ClipboardItem& item, int report_fd) {
  // The app reads the helper's reply until every holder of that pipe has
  // closed it, so the owner keeps none of the helper's descriptors.
  const int devnull = ::open("/dev/null", O_RDWR);
  const int moved = ::fcntl(report_fd, F_DUPFD, 10);
  if (devnull < 0 || moved < 0) ::_exit(1);
  ::dup2(devnull, STDIN_FILENO);
  ::dup2(devnull, STDOUT_FILENO);
  ::dup2(devnull, STDERR_FILENO);
  ::dup2(moved, kReportFd);
  ::close_range(kReportFd + 1, ~0U, 0);
  if (::chdir("/") != 0) {
  }
  sigset_t all;
  sigemptyset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  int screen = 0;
  Connection connection(xcb_connect(nullptr, &screen));
  if (xcb_connection_has_error(connection.get())) {
    report(kNoDisplay);
    ::_exit(1);
  }
  Owner owner(connection.get(), item);
  const char taken = owner.take_selection();
  report(taken);
  if (taken != kOwned) ::_exit(1);
  owner.ask_manager_to_save();
  owner.serve();
  connection.reset();
  ::_exit(0);
}

}  // namespace

std::expected<void, ClipboardOwnerError> XcbClipboardOwner::publish(const ClipboardItem& item) const {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(ClipboardOwnerError::ownerNotStarted);
  core::UniqueFd read_end(fds[0]);
  core::UniqueFd write_end(fds[1]);

  const pid_t middle = ::fork();
  if (middle < 0) return std::unexpected(ClipboardOwnerError::ownerNotStarted);
  if (middle == 0) {
    // A new session, then a second fork: the owner is no session leader, has
    // no controlling terminal and is not the helper's child to reap.
    ::setsid();
    const pid_t owner = ::fork();
    if (owner != 0) ::_exit(owner < 0 ? 1 : 0);
    run_owner(item, write_end.get());
  }
  write_end.reset();
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }

  char answer = 0;
  ssize_t n;
  do {
    n = ::read(read_end.get(), &answer, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1 && answer == kOwned) return {};
  core::log::line("clipboard-owner-failed", {{"report", n == 1 ? std::string(1, answer) : std::string("none")}});
  if (n == 1 && answer == kNoDisplay) return std::unexpected(ClipboardOwnerError::displayUnavailable);
  if (n == 1 && answer == kRefused) return std::unexpected(ClipboardOwnerError::ownershipRefused);
  return std::unexpected(ClipboardOwnerError::ownerNotStarted);
}

}  // namespace velmora::native::linux_platform
