/*
 * Settles at start-up which process serves and which one hands its arguments over. acquire() tries
 * the lock without waiting: the winner binds the socket, the loser goes through forward(), which
 * sends one frame and waits for the acknowledgement. In the primary, serve() puts the listener on
 * the main loop, accept_one() checks each peer and gives the connection to the reader, and the
 * decoded arguments are posted back to the main thread. Both ends rely on the same frame layout
 * and on kAck.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "core/json.h"
#include "core/try.h"
#include "core/log.h"
#include "shell/main_thread.h"

namespace velmora::shell {
namespace {

using core::UniqueFd;
using core::json::Json;

constexpr char kAck[] = "ok\n";

// send() may take only part of the buffer, so this loops until nothing is left. MSG_NOSIGNAL makes
// a closed peer a false return instead of a SIGPIPE that would end the process.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A stream keeps no message borders, so one recv() may bring less than asked. End of stream before
// `size` bytes counts as failure; a size of zero succeeds without reading.
bool read_exact(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The kernel supplies this uid, so nothing the peer sends can change it.
bool peer_is_us(int fd) {
  struct ucred cred {};
  socklen_t length = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::getuid();
}

// An expired limit makes send() or recv() fail with EAGAIN, which write_all() and read_exact()
// report as false.
void set_timeouts(int fd, int seconds) {
  struct timeval tv {seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::optional<sockaddr_un> address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating null must fit too: with Linux's 108-byte sun_path, 107 characters pass and 108
  // are refused rather than cut short.
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// lstat() looks at a link itself, so a link to a good folder fails S_ISDIR. The mask refuses group
// and other bits: 0700 passes, 0750 leaves 050 and fails.
bool private_folder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::expected<void, SingleInstanceError> forward(const std::string& socket_path, const std::vector<std::string>& args) {
  std::string frame = VELMORA_TRY(instance_wire::encode(args));
  auto address = address_of(socket_path);
  if (!address) return std::unexpected(SingleInstanceError::socket_failed);
  // The primary takes the lock before it binds: give it a moment to start listening.
  for (int attempt = 0; attempt < 100; ++attempt) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return std::unexpected(SingleInstanceError::socket_failed);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
      // Every connect failure is retried, a missing socket file included: 100 pauses of 50 ms make
      // about five seconds before primary_unreachable.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    // Checked before the frame is sent, so the arguments never reach another user's process.
    if (!peer_is_us(fd.get())) return std::unexpected(SingleInstanceError::peer_refused);
    set_timeouts(fd.get(), 5);
    char ack[sizeof kAck - 1];
    if (!write_all(fd.get(), frame.data(), frame.size()) || !read_exact(fd.get(), ack, sizeof ack) ||
        std::memcmp(ack, kAck, sizeof ack) != 0) {
      // Not retried: the primary may have taken the launch although its acknowledgement was lost,
      // and a second frame could run it twice.
      return std::unexpected(SingleInstanceError::forward_failed);
    }
    return {};
  }
  return std::unexpected(SingleInstanceError::primary_unreachable);
}

namespace blocking {

// Reads one forwarded launch from an accepted connection and acknowledges it.
std::optional<std::vector<std::string>> receive(int fd) {
  set_timeouts(fd, 2);
  char prefix[4];
  if (!read_exact(fd, prefix, sizeof prefix)) return std::nullopt;
  // Going through uint8_t keeps a byte of 0x80 or more from being sign-extended over the higher
  // bytes.
  std::uint32_t length = (std::uint32_t(std::uint8_t(prefix[0])) << 24) | (std::uint32_t(std::uint8_t(prefix[1])) << 16) |
                         (std::uint32_t(std::uint8_t(prefix[2])) << 8) | std::uint32_t(std::uint8_t(prefix[3]));
  // Checked before the resize, so a bogus prefix cannot demand up to 4 GiB.
  if (length > instance_wire::kMaxMessage) return std::nullopt;
  std::string frame(prefix, sizeof prefix);
  frame.resize(sizeof prefix + length);
  if (!read_exact(fd, frame.data() + sizeof prefix, length)) return std::nullopt;
  auto args = instance_wire::decode(frame);
  // Acknowledges decoding, not the handler's run. A malformed frame gets no answer, and a failed
  // write still leaves the launch to be served.
  if (args) write_all(fd, kAck, sizeof kAck - 1);
  return args;
}

}  // namespace blocking

// Takes one connection per wake-up; others still pending make the descriptor readable again.
gboolean on_listener_ready(gint, GIOCondition, gpointer self) {
  static_cast<SingleInstance*>(self)->accept_one();
  return G_SOURCE_CONTINUE;
}

}  // namespace

const char* message(SingleInstanceError error) {
  switch (error) {
    case SingleInstanceError::no_runtime_folder: return "No private runtime folder is available.";
    case SingleInstanceError::lock_failed: return "The instance lock could not be taken.";
    case SingleInstanceError::socket_failed: return "The instance socket could not be opened.";
    case SingleInstanceError::primary_unreachable: return "The running instance does not answer.";
    case SingleInstanceError::peer_refused: return "The instance socket belongs to another user.";
    case SingleInstanceError::forward_failed: return "The launch could not be handed to the running instance.";
  }
  return "The launch could not be handed to the running instance.";
}

namespace instance_wire {

std::expected<std::string, SingleInstanceError> encode(const std::vector<std::string>& args) {
  Json message{{"args", args}};
  auto text = core::json::write(message);
  if (!text || text->size() > kMaxMessage) return std::unexpected(SingleInstanceError::forward_failed);
  std::uint32_t n = static_cast<std::uint32_t>(text->size());
  // Big-endian: a text of 258 bytes gets the prefix 00 00 01 02.
  std::string frame{char(n >> 24), char((n >> 16) & 0xFF), char((n >> 8) & 0xFF), char(n & 0xFF)};
  return frame + *text;
}

std::optional<std::vector<std::string>> decode(std::string_view frame) {
  if (frame.size() < 4) return std::nullopt;
  std::uint32_t n = (std::uint32_t(std::uint8_t(frame[0])) << 24) | (std::uint32_t(std::uint8_t(frame[1])) << 16) |
                    (std::uint32_t(std::uint8_t(frame[2])) << 8) | std::uint32_t(std::uint8_t(frame[3]));
  // The length must match exactly, so both cut-off frames and trailing bytes are refused.
  if (n > kMaxMessage || frame.size() != 4 + std::size_t(n)) return std::nullopt;
  auto parsed = core::json::parse_strict(frame.substr(4));
  if (!parsed) return std::nullopt;
  auto fields = core::json::Fields::object(*parsed, "");
  if (!fields) return std::nullopt;
  auto args = fields->required<std::vector<std::string>>("args");
  if (!args) return std::nullopt;
  return *args;
}

}  // namespace instance_wire

std::expected<std::string, SingleInstanceError> instance_folder(const std::optional<std::string>& xdg_runtime_dir) {
  if (xdg_runtime_dir && !xdg_runtime_dir->empty() && xdg_runtime_dir->front() == '/' && private_folder(*xdg_runtime_dir)) {
    return *xdg_runtime_dir;
  }
  std::string fallback = "/tmp/velmora-" + std::to_string(::getuid());
  // EEXIST is normal after an earlier launch; the check below decides whether that folder will do.
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(SingleInstanceError::no_runtime_folder);
  }
  // Somebody else may have made it first, to watch or intercept our launches.
  if (!private_folder(fallback)) return std::unexpected(SingleInstanceError::no_runtime_folder);
  return fallback;
}

std::expected<SingleInstance, SingleInstanceError> SingleInstance::acquire(const std::string& folder,
                                                                           std::string_view identifier,
                                                                           const std::vector<std::string>& args) {
  std::string base = folder + "/" + std::string(identifier);
  SingleInstance instance;
  instance.socket_path_ = base + ".sock";
  // O_CLOEXEC matters for the lock: a child inheriting the descriptor would keep the flock held
  // after this process ends.
  instance.lock_ = UniqueFd(::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!instance.lock_) return std::unexpected(SingleInstanceError::lock_failed);
  int locked;
  do {
    locked = ::flock(instance.lock_.get(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // Only EWOULDBLOCK means that another process holds the lock.
    if (errno != EWOULDBLOCK) return std::unexpected(SingleInstanceError::lock_failed);
    VELMORA_TRY_VOID(forward(instance.socket_path_, args));
    instance.lock_.reset();
    instance.role_ = Role::forwarded;
    return instance;
  }
  instance.role_ = Role::primary;
  auto address = address_of(instance.socket_path_);
  if (!address) return std::unexpected(SingleInstanceError::socket_failed);
  // Holding the lock means any socket file left is stale.
  ::unlink(instance.socket_path_.c_str());
  instance.listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // The mode is set before listen(), and until then connections are refused, so none arrives under
  // the wider mode.
  if (!instance.listener_ ||
      ::bind(instance.listener_.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::chmod(instance.socket_path_.c_str(), 0600) != 0 || ::listen(instance.listener_.get(), 16) != 0) {
    return std::unexpected(SingleInstanceError::socket_failed);
  }
  return instance;
}

// `other` keeps its role, so listener_ and source_ must be emptied, or its destructor would unlink
// the live socket and remove the watch.
SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : role_(other.role_),
      lock_(std::move(other.lock_)),
      listener_(std::move(other.listener_)),
      socket_path_(std::move(other.socket_path_)),
      source_(std::exchange(other.source_, 0)),
      on_launch_(std::move(other.on_launch_)),
      reader_(std::move(other.reader_)) {}

SingleInstance::~SingleInstance() {
  if (source_ != 0) g_source_remove(source_);
  // Members are released after this body, so the lock is still held here and no successor can have
  // bound its own socket at this path.
  if (role_ == Role::primary && listener_) ::unlink(socket_path_.c_str());
}

void SingleInstance::serve(LaunchHandler on_launch) {
  main_thread::assert_current();
  if (role_ != Role::primary || source_ != 0) return;
  // Shared with the posted closures, which may run after this object is gone.
  on_launch_ = std::make_shared<LaunchHandler>(std::move(on_launch));
  reader_ = std::make_unique<LaunchReader>([handler = on_launch_](int fd) {
    auto args = blocking::receive(fd);
    if (!args) {
      core::log::line("second-launch-refused", {{"reason", "malformed"}});
      return;
    }
    main_thread::post([handler, args = std::move(*args)]() mutable { (*handler)(std::move(args)); });
  });
  source_ = g_unix_fd_add(listener_.get(), G_IO_IN, on_listener_ready, this);
}

void SingleInstance::accept_one() {
  // The listener is non-blocking, so a client that has already left cannot stall the main loop.
  // The accepted socket does not inherit that and blocks within receive()'s limits.
  UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!connection) return;
  if (!peer_is_us(connection.get())) {
    core::log::line("second-launch-refused", {{"reason", "peer-uid"}});
    return;
  }
  // Reading waits for the peer: off the main thread, so a stuck client costs
  // the reader two seconds and not the user interface.
  if (reader_) reader_->submit(std::move(connection));
}

}  // namespace velmora::shell
