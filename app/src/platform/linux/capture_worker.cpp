/*
 * Keeps one helper process running between requests and exchanges one JSON line each way with it.
 * A request takes the cell's mutex, lends the worker's child to the reservation's slot so that a
 * cancel can reach it, waits for the ready line, writes the request and reads one frame. After a
 * good exchange the child goes back to the connection and an idle timer is set to retire it; a
 * failure after lending drops the connection. The cell's mutex guards the connection, while the
 * slot's own lock guards the lent child and the cancelled flag.
 */
#include "platform/linux/capture_worker.h"

#include <limits>

#include <asio/cancellation_state.hpp>
#include <asio/this_coro.hpp>

#include "core/try.h"
#include "core/uuid.h"
#include "platform/helper_protocol.h"

namespace velmora::platform::linux::capture_worker {

namespace cp = core::child_process;
namespace async = core::async;
using Kind = CaptureProviderError::Kind;

// ---- Lines ---------------------------------------------------------------------------

core::json::Result<Reply> Reply::from_json(const core::json::Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 3> members{"schemaVersion", "requestId", "ok"};
  // An array must have exactly these three elements. An object may carry more, since the same
  // frame also holds the payload that the provider decodes later.
  if (value.is_array() && value.size() != members.size())
    return core::json::fail(core::json::JsonErrorCode::invalid_value, path);
  auto f = VELMORA_TRY(core::json::Fields::object_or_array(value, path, members));
  Reply r;
  r.schema_version = VELMORA_TRY(f.required<std::uint32_t>("schemaVersion"));
  r.request_id = VELMORA_TRY(f.required<std::string>("requestId"));
  r.ok = VELMORA_TRY(f.required<bool>("ok"));
  return r;
}

// Returns the worker's own ok flag. A false flag is still a completed exchange and keeps the
// worker; only an unreadable, wrongly versioned or mismatched reply becomes an error, which ends
// it.
Result<bool> correlate(std::string_view frame, std::string_view request_id) {
  auto parsed = helper_protocol::detail::parse_reply(frame);
  if (!parsed) return std::unexpected(Kind::protocol_failed);
  auto reply = Reply::from_json(*parsed, "");
  if (!reply || reply->schema_version != 1 || reply->request_id != request_id)
    return std::unexpected(Kind::protocol_failed);
  return reply->ok;
}

Result<std::string> request_line(const std::vector<std::string>& arguments, std::string_view request_id) {
  core::json::Json request = core::json::Json::object();
  request["arguments"] = arguments;
  request["requestId"] = std::string(request_id);
  request["schemaVersion"] = 1;
  auto text = core::json::write_sorted(request);
  // The limit applies to the text before the line feed, so a request of exactly request_limit
  // bytes passes and goes out one byte longer.
  if (!text || text->size() > request_limit) return std::unexpected(Kind::invalid_request);
  *text += '\n';
  return std::move(*text);
}

asio::awaitable<Result<std::string>> read_frame(cp::EventStream& events, HelperStderr& diagnostics) {
  std::string buffer;
  // Counted afresh for each frame, so a long-lived worker's stderr does not add up across
  // requests.
  std::size_t stderr_bytes = 0;
  for (;;) {
    std::optional<cp::Event> event = co_await events.next();
    if (!event) co_return std::unexpected(Kind::process_failed);
    switch (event->kind) {
      case cp::Event::Kind::stdout_chunk: {
        // Written as a subtraction so it cannot overflow: the buffer never exceeds the limit
        // because every append passes this test. With 10 bytes of room left, a chunk of 10 is
        // taken and one of 11 refused.
        if (event->bytes.size() > frame_output_limit - buffer.size())
          co_return std::unexpected(Kind::output_too_large);
        buffer += event->bytes;
        auto feed = buffer.find('\n');
        if (feed == std::string::npos) break;
        // The worker answers one line per request and writes nothing else, so an
        // empty line or bytes after the line feed mean it is out of step.
        if (feed == 0 || feed != buffer.size() - 1) co_return std::unexpected(Kind::protocol_failed);
        buffer.pop_back();
        co_return buffer;
      }
      case cp::Event::Kind::stderr_chunk:
        // The sum stops at the largest size_t instead of wrapping round to a small number that
        // would pass the limit below.
        stderr_bytes = event->bytes.size() > std::numeric_limits<std::size_t>::max() - stderr_bytes
                           ? std::numeric_limits<std::size_t>::max()
                           : stderr_bytes + event->bytes.size();
        diagnostics.feed(event->bytes);
        if (stderr_bytes > frame_output_limit) co_return std::unexpected(Kind::output_too_large);
        break;
      // The end of the process fails the read even when part of a line has already arrived.
      case cp::Event::Kind::error:
      case cp::Event::Kind::terminated: co_return std::unexpected(Kind::process_failed);
    }
  }
}

// ---- Connection ------------------------------------------------------------------------

Result<Connection> Connection::spawn(const asio::any_io_executor& executor, cp::Command command) {
  command.arguments.push_back("capture-worker");
  auto child = cp::spawn_streaming(executor, command);
  if (!child) return std::unexpected(Kind::spawn_failed);
  const pid_t pid = child->process->pid();
  return Connection{std::move(child->events), ChildHandle{child->process, std::move(child->stdin_fd)}, true,
                    HelperStderr(pid)};
}

// The ready line comes once per process. After it has been read, later calls return at once;
// reading again would take the first reply for it.
asio::awaitable<Result<void>> Connection::ready() {
  if (!awaiting_ready) co_return Result<void>{};
  Result<std::string> frame = co_await read_frame(events, diagnostics);
  if (!frame) co_return std::unexpected(frame.error());
  auto line = helper_protocol::read_capture_worker_ready(*frame);
  if (!line || line->schema_version != 1 || !line->ready) co_return std::unexpected(Kind::protocol_failed);
  awaiting_ready = false;
  co_return Result<void>{};
}

// An idle worker has nothing to say, so any queued event, even stderr, or a closed stream makes it
// unfit for reuse. The check consumes that event, so a caller that gets true must drop the
// connection.
bool Connection::stale() {
  if (!child) return true;
  bool ended = false;
  auto waiting = events.try_next(ended);
  if (waiting && waiting->kind == cp::Event::Kind::stderr_chunk) diagnostics.feed(waiting->bytes);
  return waiting.has_value() || ended;
}

// ---- CaptureWorker ----------------------------------------------------------------------

std::shared_ptr<CaptureWorker> CaptureWorker::create(asio::any_io_executor executor) {
  // A worker that died under us must fail our write, not kill us.
  cp::ignore_sigpipe();
  return std::shared_ptr<CaptureWorker>(new CaptureWorker(std::move(executor)));
}

CaptureWorker::~CaptureWorker() { cancel_idle_retirement(); }

// Never waits: 0 means either no connection or that a request, prewarm or retirement holds the
// lock.
pid_t CaptureWorker::worker_pid() {
  auto guard = cell_->mutex->try_lock();
  if (!guard || !cell_->connection) return 0;
  return cell_->connection->pid();
}

void CaptureWorker::cancel_idle_retirement() {
  std::optional<async::TaskHandle> pending;
  {
    std::lock_guard lock(retirement_mutex_);
    pending = std::move(retirement_);
    // Moving from an optional leaves it engaged, so it is emptied explicitly. The abort then runs
    // outside the lock.
    retirement_.reset();
  }
  if (pending) pending->abort();
}

namespace {

asio::awaitable<void> retire_when_idle(std::weak_ptr<CaptureWorker::Cell> weak, async::Clock::duration idle) {
  bool slept = co_await async::sleep_until(async::deadline_after(idle));
  if (!slept) co_return;
  // The cell is locked only after the sleep, so a sleeping task does not prolong its life.
  std::shared_ptr<CaptureWorker::Cell> cell = weak.lock();
  if (!cell) co_return;
  std::optional<async::AsyncMutex::Guard> guard = co_await cell->mutex->lock();
  // An abort that raced with the grant still means a request came in: keep it.
  asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  if (!guard || state.cancelled() != asio::cancellation_type::none) co_return;
  // Holding the cell's mutex here means no exchange is using the connection being dropped.
  cell->connection.reset();
}

// Waits for the connection lock, or for the reservation's cancel.
asio::awaitable<std::optional<async::AsyncMutex::Guard>> lock_unless_cancelled(
    std::shared_ptr<async::AsyncMutex> mutex, std::shared_ptr<async::CancellationSource> cancel) {
  using namespace asio::experimental::awaitable_operators;
  if (!cancel) co_return co_await mutex->lock();
  // Whichever finishes first cancels the other. Index 0 is the lock; any other index means the
  // cancel won and no guard is handed out.
  auto raced = co_await (mutex->lock() || cancel->wait());
  if (raced.index() != 0) co_return std::nullopt;
  co_return std::move(std::get<0>(raced));
}

}  // namespace

void CaptureWorker::schedule_idle_retirement(std::chrono::steady_clock::duration idle) {
  // Replaces the earlier timer, so the idle period counts from the latest use.
  cancel_idle_retirement();
  // The task refers to the cell weakly: it keeps no worker alive by itself.
  auto task = retire_when_idle(std::weak_ptr<Cell>(cell_), idle);
  std::lock_guard lock(retirement_mutex_);
  retirement_ = async::spawn_abortable(executor_, std::move(task));
}

// The caller must hold the cell's mutex. `lent` is a reference rather than part of the result
// because the deadline can cut this coroutine off, and the caller must still learn whether the
// child had been handed over.
asio::awaitable<Result<Exchange>> CaptureWorker::exchange(const cp::Command& command,
                                                          const std::vector<std::string>& arguments,
                                                          const Reservation& reservation, bool& lent) {
  auto executor = co_await asio::this_coro::executor;
  std::string request_id = core::Uuid::v4().to_string();
  Result<std::string> line = request_line(arguments, request_id);
  if (!line) co_return std::unexpected(line.error());

  Cell& cell = *cell_;
  std::optional<CaptureProviderError> refused =
      reservation.slot->with_state([&](ProcessState& state) -> std::optional<CaptureProviderError> {
        // The generation tells this reservation from a later one in the same slot. Checking and
        // spawning under one lock keeps a cancel from falling between them.
        if (!state.busy || state.generation != reservation.generation || state.cancelled) return Kind::cancelled;
        if (cell.connection && cell.connection->stale()) cell.connection.reset();
        if (!cell.connection) {
          auto started = Connection::spawn(executor, command);
          if (!started) return started.error();
          cell.connection.emplace(std::move(*started));
        }
        // From here a cancel through the slot can reach the process. The event stream stays with
        // the connection, which counts as stale until the child is returned.
        state.child = std::move(cell.connection->child);
        cell.connection->child.reset();
        lent = true;
        return std::nullopt;
      });
  if (refused) co_return std::unexpected(*refused);

  // This wait runs without the slot's lock, so a cancel may take the child meanwhile; hence the
  // second check below.
  Result<void> ready = co_await cell.connection->ready();
  if (!ready) co_return std::unexpected(ready.error());

  // The cancelled flag is tested and the request written under the slot's lock,
  // so no cancel falls between the two.
  refused = reservation.slot->with_state([&](ProcessState& state) -> std::optional<CaptureProviderError> {
    if (state.cancelled || !state.child || state.generation != reservation.generation) return Kind::cancelled;
    if (!cp::write_all(state.child->stdin_fd.get(), *line)) return Kind::process_failed;
    return std::nullopt;
  });
  if (refused) co_return std::unexpected(*refused);

  Result<std::string> frame = co_await read_frame(cell.connection->events, cell.connection->diagnostics);
  if (!frame) co_return std::unexpected(frame.error());
  Result<bool> ok = correlate(*frame, request_id);
  if (!ok) co_return std::unexpected(ok.error());
  Exchange answered;
  answered.ok = *ok;
  answered.frame = std::move(*frame);
  co_return answered;
}

asio::awaitable<Result<Exchange>> CaptureWorker::invoke(cp::Command command, std::vector<std::string> arguments,
                                                        Reservation reservation) {
  co_return co_await invoke_with_timeout(std::move(command), std::move(arguments), std::move(reservation),
                                         request_timeout);
}

asio::awaitable<Result<Exchange>> CaptureWorker::invoke_with_timeout(cp::Command command,
                                                                     std::vector<std::string> arguments,
                                                                     Reservation reservation,
                                                                     std::chrono::steady_clock::duration timeout) {
  // Keeps this object alive across the waits, even if the last outside owner lets go.
  auto self = shared_from_this();
  ProcessSlot& slot = *reservation.slot;
  const auto deadline = async::deadline_after(timeout);

  // One deadline for the lock wait and the exchange. A cancel ends the wait at
  // once and leaves the worker that another request is using alone.
  std::optional<std::optional<async::AsyncMutex::Guard>> locked =
      co_await async::until(lock_unless_cancelled(cell_->mutex, reservation.cancel_signal), deadline);
  // An empty outer optional means the deadline passed; an empty inner one means the wait was
  // cancelled or gave no lock. The reservation is finished either way, since no later step will
  // release it.
  if (!locked || !*locked) {
    bool cancelled = slot.finish(reservation);
    co_return std::unexpected(cancelled || locked ? Kind::cancelled : Kind::timed_out);
  }
  async::AsyncMutex::Guard guard = std::move(**locked);
  // Done only once the lock is held. If retirement got there first, the connection is gone and the
  // exchange starts a new one.
  cancel_idle_retirement();

  bool lent = false;
  std::optional<Result<Exchange>> exchanged =
      co_await async::until(exchange(command, arguments, reservation, lent), deadline);
  // Stays timed_out when the deadline cuts the exchange off.
  Result<Exchange> result = std::unexpected(Kind::timed_out);
  if (exchanged) result = std::move(*exchanged);

  if (result) {
    slot.with_state([&](ProcessState& state) {
      // A child goes back only if the slot still belongs to this reservation and was not
      // cancelled.
      if (!state.cancelled && state.generation == reservation.generation && cell_->connection && state.child) {
        cell_->connection->child = std::move(state.child);
        state.child.reset();
      }
    });
  } else if (lent || result.error().kind != Kind::cancelled) {
    // Any other failed exchange ends the worker, so the next request starts a
    // fresh one; a request cancelled before the worker was lent to it leaves the
    // healthy worker alone.
    slot.terminate(reservation);
    cell_->connection.reset();
  }

  bool cancelled = slot.finish(reservation);
  // A cancel can arrive after the reply was read. The child may then be gone from the connection,
  // so the worker is dropped and the finished result gives way to cancelled.
  if (cancelled && lent) cell_->connection.reset();
  // Also after a cancel that never reached the worker: it stays, so it must
  // still retire when idle.
  if (cell_->connection) schedule_idle_retirement(idle_);
  if (cancelled) co_return std::unexpected(Kind::cancelled);
  co_return result;
}

asio::awaitable<void> CaptureWorker::prewarm(cp::Command command) {
  auto self = shared_from_this();
  // A held lock means a request or another prewarm is already at work, so this gives up instead of
  // queueing.
  auto guard = cell_->mutex->try_lock();
  if (!guard) co_return;
  // A healthy worker is kept with its running idle timer unchanged.
  if (cell_->connection && !cell_->connection->stale()) co_return;
  cancel_idle_retirement();
  cell_->connection.reset();
  auto started = Connection::spawn(co_await asio::this_coro::executor, std::move(command));
  if (!started) co_return;
  cell_->connection.emplace(std::move(*started));
  // No slot is involved, so the child stays in the connection and this deadline bounds the wait.
  std::optional<Result<void>> ready =
      co_await async::until(cell_->connection->ready(), async::deadline_after(warm_up_ready_timeout));
  if (ready && *ready) {
    // Without a timer, a prewarmed worker that no request ever uses would stay running.
    schedule_idle_retirement(idle_);
  } else {
    cell_->connection.reset();
  }
}

}  // namespace velmora::platform::linux::capture_worker
