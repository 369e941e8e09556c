#pragma once
// The long-lived `velmora-native capture-worker` process: at most one per
// application, started on demand or ahead of use, one request at a time, killed
// after five idle minutes and replaced after any failed exchange.
//
// Locks: the connection lock (an async FIFO mutex) serialises every use of the
// worker and is taken before the slot's state lock; `retirement_mutex_` is taken
// briefly on its own. Kills of a lent worker come from the slot, outside its lock.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "core/async.h"
#include "core/child_process.h"
#include "core/json.h"
#include "platform/desktop.h"
#include "platform/linux/helper_stderr.h"
#include "platform/linux/process_slot.h"

namespace velmora::platform::linux::capture_worker {

using namespace std::chrono_literals;

inline constexpr auto request_timeout = 20s;  // lock wait included
// A freeze in a Wayland session waits for the desktop's Screenshot portal, and
// the first one after login starts the portal and its backend on the bus: the
// helper gives the call 30 s and its answer 30 s more, a limit this one covers.
inline constexpr auto prepare_timeout = 65s;
inline constexpr auto idle_retirement = 300s;
inline constexpr auto warm_up_ready_timeout = 2s;
inline constexpr std::size_t request_limit = 24'576;       // JSON before the line feed
inline constexpr std::size_t frame_output_limit = 4'194'304;  // per frame, line feed counted

template <class T>
using Result = std::expected<T, CaptureProviderError>;

// What a reply line must carry to be matched with its request.
struct Reply {
  std::uint32_t schema_version = 0;
  std::string request_id{};
  bool ok = false;

  static core::json::Result<Reply> from_json(const core::json::Json& value, std::string_view path);
};

// The reply line (without its line feed) and the reply's `ok`.
struct Exchange {
  bool ok = false;
  std::string frame{};
  bool operator==(const Exchange&) const = default;
};

// One running worker. Dropping it kills the worker, also one whose handle is
// lent to a slot: the event stream ends the process it was never read to the end of.
struct Connection {
  core::child_process::EventStream events;
  std::optional<ChildHandle> child;  // absent while lent to a slot
  bool awaiting_ready = true;
  // The worker's standard error, to the log for as long as it runs.
  HelperStderr diagnostics{0};

  // Starts `command` with the argument "capture-worker".
  static Result<Connection> spawn(const asio::any_io_executor& executor, core::child_process::Command command);

  // Reads and checks the ready line once; later calls succeed at once.
  asio::awaitable<Result<void>> ready();
  // No handle, an unread event of any kind, or an ended stream. Takes a waiting
  // event off the stream (standard error to the log).
  bool stale();
  pid_t pid() const { return events.process() ? events.process()->pid() : 0; }
};

// One line of standard output: chunks are joined; an empty line or bytes after
// the line feed are a protocol fault; standard error is counted against its own
// limit and goes to `diagnostics`.
asio::awaitable<Result<std::string>> read_frame(core::child_process::EventStream& events, HelperStderr& diagnostics);

// The reply's `ok` when it answers `request_id`, else ProtocolFailed.
Result<bool> correlate(std::string_view frame, std::string_view request_id);

// The request line for `arguments`, with its line feed; InvalidRequest when it
// cannot be written or is too long.
Result<std::string> request_line(const std::vector<std::string>& arguments, std::string_view request_id);

class CaptureWorker : public std::enable_shared_from_this<CaptureWorker> {
 public:
  static std::shared_ptr<CaptureWorker> create(asio::any_io_executor executor);
  ~CaptureWorker();

  // Sends `arguments` to the worker (starting one from `command` if needed) under
  // the caller's reservation, and always ends that reservation.
  asio::awaitable<Result<Exchange>> invoke(core::child_process::Command command, std::vector<std::string> arguments,
                                           Reservation reservation);
  asio::awaitable<Result<Exchange>> invoke_with_timeout(core::child_process::Command command,
                                                        std::vector<std::string> arguments, Reservation reservation,
                                                        std::chrono::steady_clock::duration timeout);
  // Starts a worker ahead of use unless one is live or a request runs.
  asio::awaitable<void> prewarm(core::child_process::Command command);

  void schedule_idle_retirement(std::chrono::steady_clock::duration idle);
  void cancel_idle_retirement();

  // The idle time before retirement; shortened by tests.
  void set_idle_duration(std::chrono::steady_clock::duration idle) { idle_ = idle; }
  // The live worker's pid, 0 when none (or while a request holds the lock).
  pid_t worker_pid();

  // The connection behind its lock; the retirement task refers to it weakly.
  struct Cell {
    std::shared_ptr<core::async::AsyncMutex> mutex = core::async::AsyncMutex::create();
    std::optional<Connection> connection;  // guarded by mutex
  };

 private:
  explicit CaptureWorker(asio::any_io_executor executor) : executor_(std::move(executor)) {}
  asio::awaitable<Result<Exchange>> exchange(const core::child_process::Command& command,
                                             const std::vector<std::string>& arguments,
                                             const Reservation& reservation, bool& lent);

  asio::any_io_executor executor_;
  std::shared_ptr<Cell> cell_ = std::make_shared<Cell>();
  std::chrono::steady_clock::duration idle_ = idle_retirement;

  std::mutex retirement_mutex_;
  std::optional<core::async::TaskHandle> retirement_;  // guarded by retirement_mutex_
};

}  // namespace velmora::platform::linux::capture_worker
