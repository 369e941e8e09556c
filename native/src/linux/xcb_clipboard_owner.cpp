#include "linux/xcb_clipboard_owner.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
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
// The owner's report pipe after its descriptors are rearranged, and the socket
// on which an owner started before its item receives it.
constexpr int kReportFd = 3;
constexpr int kItemFd = 4;
constexpr std::size_t kIncrChunk = 256 * 1024;

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct ConnectionCloser {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// Interning in one round trip: every request goes out before the first reply
// is awaited.
std::vector<xcb_intern_atom_cookie_t> send_interns(xcb_connection_t* c, const std::vector<std::string_view>& names) {
  std::vector<xcb_intern_atom_cookie_t> cookies;
  cookies.reserve(names.size());
  for (std::string_view name : names)
    cookies.push_back(xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()));
  return cookies;
}

// NONE for a name whose reply did not come.
std::vector<xcb_atom_t> intern_replies(xcb_connection_t* c, const std::vector<xcb_intern_atom_cookie_t>& cookies) {
  std::vector<xcb_atom_t> atoms;
  atoms.reserve(cookies.size());
  for (const xcb_intern_atom_cookie_t& cookie : cookies) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr), std::free);
    atoms.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
  }
  return atoms;
}

std::vector<xcb_atom_t> intern_all(xcb_connection_t* c, const std::vector<std::string_view>& names) {
  return intern_replies(c, send_interns(c, names));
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
  explicit Owner(xcb_connection_t* c) : c_(c) {}

  // What does not depend on the item: the atoms, the request size, the window.
  bool prepare() {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen) return false;
    const std::vector<xcb_atom_t> atoms =
        intern_all(c_, {"CLIPBOARD", "TARGETS", "TIMESTAMP", "INCR", "CLIPBOARD_MANAGER", "SAVE_TARGETS",
                        "VELMORA_CLIPBOARD_STAMP"});
    clipboard_ = atoms[0];
    targets_atom_ = atoms[1];
    timestamp_atom_ = atoms[2];
    incr_ = atoms[3];
    manager_ = atoms[4];
    save_targets_ = atoms[5];
    stamp_property_ = atoms[6];
    if (clipboard_ == XCB_ATOM_NONE || stamp_property_ == XCB_ATOM_NONE) return false;

    // Bytes per ChangeProperty request, less its 24-byte header.
    const std::size_t max_request = std::size_t{xcb_get_maximum_request_length(c_)} * 4;
    chunk_ = std::min(kIncrChunk, max_request > 1024 ? max_request - 1024 : max_request / 2);

    window_ = xcb_generate_id(c_);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    return true;
  }

  // After prepare(), with the whole item, which must outlive the owner.
  char take_selection(const ClipboardItem& item) {
    item_ = &item;
    std::vector<std::string_view> types;
    for (const auto& r : item.representations) types.push_back(r.type);
    // ICCCM wants a real server time for SetSelectionOwner, not CurrentTime:
    // a zero-length append makes the server send one in a PropertyNotify. It
    // goes out with the item's atoms, in the same round trip.
    std::vector<xcb_intern_atom_cookie_t> cookies = send_interns(c_, types);
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, stamp_property_, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c_);
    types_ = intern_replies(c_, cookies);
    if (std::ranges::count(types_, XCB_ATOM_NONE) > 0) return kNoDisplay;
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
      const std::string& bytes = item_->representations[static_cast<std::size_t>(at - types_.begin())].bytes;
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
  const ClipboardItem* item_ = nullptr;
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

// An item crosses the socket as its representation count, then each type's
// length and type and each representation's length and bytes, the counts and
// lengths as 64-bit integers of this machine.
bool send_all(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, at, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool send_item(int fd, const ClipboardItem& item) {
  const std::uint64_t count = item.representations.size();
  if (!send_all(fd, &count, sizeof count)) return false;
  for (const auto& r : item.representations) {
    for (const std::string* field : {&r.type, &r.bytes}) {
      const std::uint64_t length = field->size();
      if (!send_all(fd, &length, sizeof length) || !send_all(fd, field->data(), field->size())) return false;
    }
  }
  return true;
}

bool receive_all(int fd, void* data, std::size_t size) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<ClipboardItem> receive_item(int fd) {
  constexpr std::uint64_t kMostRepresentations = 64;
  constexpr std::uint64_t kLongestField = std::uint64_t{1} << 30;
  std::uint64_t count = 0;
  if (!receive_all(fd, &count, sizeof count) || count > kMostRepresentations) return std::nullopt;
  ClipboardItem item;
  item.representations.resize(static_cast<std::size_t>(count));
  for (auto& r : item.representations) {
    for (std::string* field : {&r.type, &r.bytes}) {
      std::uint64_t length = 0;
      if (!receive_all(fd, &length, sizeof length) || length > kLongestField) return std::nullopt;
      field->resize(static_cast<std::size_t>(length));
      if (!receive_all(fd, field->data(), field->size())) return std::nullopt;
    }
  }
  return item;
}

// Runs in the detached grandchild; never returns. Without `item`, the item
// arrives on `item_fd` once the helper has built it; the owner readies
// itself meanwhile.
[[noreturn]] void run_owner(int report_fd, int item_fd, const ClipboardItem* item) {
  // The app reads the helper's reply until every holder of that pipe has
  // closed it, so the owner keeps none of the helper's descriptors.
  const int devnull = ::open("/dev/null", O_RDWR);
  const int moved_report = ::fcntl(report_fd, F_DUPFD, 10);
  const int moved_item = item_fd >= 0 ? ::fcntl(item_fd, F_DUPFD, 10) : -1;
  if (devnull < 0 || moved_report < 0 || (item_fd >= 0 && moved_item < 0)) ::_exit(1);
  ::dup2(devnull, STDIN_FILENO);
  ::dup2(devnull, STDOUT_FILENO);
  ::dup2(devnull, STDERR_FILENO);
  ::dup2(moved_report, kReportFd);
  if (moved_item >= 0) ::dup2(moved_item, kItemFd);
  ::close_range(moved_item >= 0 ? kItemFd + 1 : kReportFd + 1, ~0U, 0);
  if (::chdir("/") != 0) {
  }
  sigset_t all;
  sigemptyset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  // Nothing here needs cleaning up, so the ending signals keep their default
  // and end the owner at once, even when whoever started the app ignored them.
  for (int ending : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::signal(ending, SIG_DFL);
  ::signal(SIGPIPE, SIG_IGN);

  int screen = 0;
  Connection connection(xcb_connect(nullptr, &screen));
  Owner owner(connection.get());
  if (xcb_connection_has_error(connection.get()) || !owner.prepare()) {
    report(kNoDisplay);
    ::_exit(1);
  }
  std::optional<ClipboardItem> received;
  if (item == nullptr) {
    received = receive_item(kItemFd);
    // No item: the copy was refused, or its helper has gone. Nothing was taken.
    if (!received) ::_exit(0);
    ::close(kItemFd);
    item = &*received;
  }
  const char taken = owner.take_selection(*item);
  report(taken);
  if (taken != kOwned) ::_exit(1);
  owner.ask_manager_to_save();
  owner.serve();
  connection.reset();
  ::_exit(0);
}

// A forked owner seen from the helper: the middle child to reap, the report
// pipe, and for an owner started before its item the socket it arrives on.
struct StartedOwner {
  pid_t middle = -1;
  core::UniqueFd report;
  core::UniqueFd item;
};

std::optional<StartedOwner> start_owner(const ClipboardItem* item) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  StartedOwner started;
  started.report.reset(pipe_fds[0]);
  core::UniqueFd report_end(pipe_fds[1]);
  core::UniqueFd item_end;
  if (item == nullptr) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
    started.item.reset(pair[0]);
    item_end.reset(pair[1]);
  }
  started.middle = ::fork();
  if (started.middle < 0) return std::nullopt;
  if (started.middle == 0) {
    // A new session, then a second fork: the owner is no session leader, has
    // no controlling terminal and is not the helper's child to reap.
    ::setsid();
    const pid_t owner = ::fork();
    if (owner != 0) ::_exit(owner < 0 ? 1 : 0);
    run_owner(report_end.get(), item_end ? item_end.get() : -1, item);
  }
  return started;
}

void reap(pid_t middle) {
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
}

// Returns once the owner holds the selection or has said why not.
std::expected<void, ClipboardOwnerError> owner_report(StartedOwner& started) {
  reap(started.middle);
  char answer = 0;
  ssize_t n;
  do {
    n = ::read(started.report.get(), &answer, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1 && answer == kOwned) return {};
  core::log::line("clipboard-owner-failed", {{"report", n == 1 ? std::string(1, answer) : std::string("none")}});
  if (n == 1 && answer == kNoDisplay) return std::unexpected(ClipboardOwnerError::displayUnavailable);
  if (n == 1 && answer == kRefused) return std::unexpected(ClipboardOwnerError::ownershipRefused);
  return std::unexpected(ClipboardOwnerError::ownerNotStarted);
}

class PendingXcbPublication final : public screenshot::PendingPublication {
 public:
  explicit PendingXcbPublication(std::optional<StartedOwner> started) : started_(std::move(started)) {}
  ~PendingXcbPublication() override {
    if (!started_) return;
    // Unpublished: the owner reads the end of its socket and leaves.
    started_->item.reset();
    reap(started_->middle);
  }

  std::expected<void, ClipboardOwnerError> publish(const ClipboardItem& item) override {
    if (!started_) return std::unexpected(ClipboardOwnerError::ownerNotStarted);
    StartedOwner started = std::move(*started_);
    started_.reset();
    // An owner that has gone already says why on its report pipe.
    send_item(started.item.get(), item);
    started.item.reset();
    return owner_report(started);
  }

 private:
  std::optional<StartedOwner> started_;
};

}  // namespace

std::expected<void, ClipboardOwnerError> XcbClipboardOwner::publish(const ClipboardItem& item) const {
  auto started = start_owner(&item);
  if (!started) return std::unexpected(ClipboardOwnerError::ownerNotStarted);
  return owner_report(*started);
}

std::unique_ptr<screenshot::PendingPublication> XcbClipboardOwner::begin() const {
  return std::make_unique<PendingXcbPublication>(start_owner(nullptr));
}

}  // namespace velmora::native::linux_platform
