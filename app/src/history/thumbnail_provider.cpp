/*
 * Gives a history item a thumbnail and returns the item as JSON. ensure_history_thumbnail hands
 * the job to the blocking executor; there ensure_here takes the item's gate, looks the item up and
 * answers at once if its thumbnail file is usable. Otherwise generate starts the helper,
 * run_bounded collects its events, and the path from the decoded reply is attached to the item.
 * The gate stays locked until the answer is ready, so calls with the same id run one after
 * another.
 */
#include "history/thumbnail_provider.h"

#include <sys/stat.h>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "core/base64.h"
#include "core/run_on.h"
#include "history/commands.h"
#include "history/history_state.h"

namespace velmora::history::thumbnail {

namespace cp = core::child_process;
using velmora::bridge::CommandError;
using velmora::bridge::PublicErrorCode;

namespace {

CommandError generation_failed() {
  return CommandError(PublicErrorCode::history_unavailable, "The history thumbnail could not be generated.", true);
}

// Uses lstat, so a symbolic link counts as unusable even when its target is a good file. A missing
// or empty file is unusable too, and each of these cases leads to a new helper run.
bool usable_thumbnail(const std::optional<std::string>& path) {
  if (!path) return false;
  struct stat st{};
  return ::lstat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

asio::awaitable<std::optional<BoundedRun>> run_bounded(cp::EventStream& events) {
  BoundedRun run;
  std::size_t error_bytes = 0;
  std::optional<int> exit_code;
  for (;;) {
    std::optional<cp::Event> event = co_await events.next();
    if (!event) break;
    switch (event->kind) {
      case cp::Event::Kind::stdout_chunk:
        // Checked before appending, so the kept output never passes the limit: with 65,000 bytes
        // held, a chunk of 536 is taken and one of 537 ends the run.
        if (run.output.size() + event->bytes.size() > kHelperOutputLimit) co_return std::nullopt;
        run.output += event->bytes;
        break;
      case cp::Event::Kind::stderr_chunk:
        error_bytes += event->bytes.size();
        if (error_bytes > kHelperOutputLimit) co_return std::nullopt;
        break;
      case cp::Event::Kind::error: co_return std::nullopt;
      // Only records the code. The loop goes on until the stream ends, so chunks that follow this
      // event are still collected.
      case cp::Event::Kind::terminated: exit_code = event->exit.code; break;
    }
  }
  // Without an exit code the run is still returned, but with success false; none is kept for limit
  // and error events.
  run.success = exit_code && *exit_code == 0;
  co_return run;
}

asio::awaitable<std::optional<NativeThumbnailPayload>> DesktopThumbnailProvider::generate(
    const std::string& source_path, const std::string& output_path, std::uint32_t max_pixel_size,
    std::optional<std::uint64_t> time_ms) {
  if (!thumbnail_backend(source_path, time_ms)) co_return std::nullopt;
  auto request = encode_request(source_path, output_path, max_pixel_size, time_ms);
  if (!request) co_return std::nullopt;
  if (helper_.empty() || !helper_.is_absolute()) co_return std::nullopt;
  // Base64 keeps the JSON a single plain ASCII argument, whatever characters the paths contain.
  cp::Command command{helper_.string(), {"thumbnail", "--request-json", core::base64::encode(*request)}};
  auto executor = co_await asio::this_coro::executor;
  auto started = cp::spawn_streaming(executor, command, cp::SpawnOptions{.stdin_mode = cp::Stream::discard});
  if (!started) co_return std::nullopt;
  auto deadline = core::async::deadline_after(kHelperTimeout);
  // The outer optional is empty when the deadline passed first, the inner one when run_bounded
  // gave up. Both must hold a value before success can be read.
  std::optional<std::optional<BoundedRun>> run = co_await core::async::until(run_bounded(started->events), deadline);
  bool finished = run && *run;
  if (!finished || !(**run).success) {
    // Killed on every early stop, not only the time-out, and the stream read to
    // its end, which comes only after the child was reaped: no helper outlives
    // the answer.
    started->process->kill();
    while (co_await started->events.next()) {
    }
    co_return std::nullopt;
  }
  co_return decode_helper_response((**run).output, output_path, kThumbnailSide);
}

std::shared_ptr<core::async::AsyncMutex> ThumbnailRuns::gate(const std::string& id) {
  std::lock_guard lock(mutex_);
  // Drops the entries whose gate no caller holds any more, so the map does not grow with every id
  // ever asked for.
  for (auto it = gates_.begin(); it != gates_.end();) it = it->second.expired() ? gates_.erase(it) : std::next(it);
  auto& slot = gates_[id];
  if (auto existing = slot.lock()) return existing;
  auto created = core::async::AsyncMutex::create();
  // The map keeps only a weak reference. The caller must hold the returned pointer for as long as
  // it uses the lock, or the next call makes a second gate for the same id.
  slot = created;
  return created;
}

namespace {

asio::awaitable<std::expected<core::json::Json, CommandError>> ensure_here(
    std::shared_ptr<velmora::history::HistoryState> state, std::string id) {
  auto library = state->history.get();
  if (!library) co_return std::unexpected(CommandError(PublicErrorCode::internal, "Local history is temporarily unavailable.", true));
  auto gate = state->thumbnail_runs.gate(id);
  std::optional<core::async::AsyncMutex::Guard> held = co_await gate->lock();
  if (!held) co_return std::unexpected(generation_failed());

  // Looked up only once the gate is held: a call that waited must see the thumbnail the earlier
  // one attached, not a copy read before it.
  auto item = history::commands::available_item(*library, id);
  if (!item) co_return std::unexpected(item.error());
  auto encode = [](const types::HistoryItem& value) -> std::expected<core::json::Json, CommandError> {
    auto json = value.to_json();
    if (!json) return std::unexpected(CommandError(PublicErrorCode::internal, "Local history is temporarily unavailable.", true));
    return std::move(*json);
  };
  if (usable_thumbnail(item->thumbnail_path)) co_return encode(*item);
  auto output = library->thumbnail_output_path(item->id);
  if (!output) co_return std::unexpected(history::commands::from_service_error(output.error()));

  DesktopThumbnailProvider provider(state->helper.path());
  // The run races the helper's events against the time-out: one strand for both.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  // generate takes the paths by reference. They live in this coroutine's frame, which stays
  // suspended here until the run is over.
  std::optional<NativeThumbnailPayload> made = co_await asio::co_spawn(
      strand, provider.generate(item->media_path, *output, kThumbnailSide, item->thumbnail_time_ms),
      asio::use_awaitable);
  if (!made) co_return std::unexpected(generation_failed());
  auto attached = library->attach_thumbnail(item->id, made->output_path);
  if (!attached) co_return std::unexpected(history::commands::from_service_error(attached.error()));
  // Encodes the item that attach_thumbnail returned, since the one read earlier still lacks the
  // new thumbnail.
  co_return encode(*attached);
}

}  // namespace

asio::awaitable<std::expected<core::json::Json, CommandError>> ensure_history_thumbnail(
    std::shared_ptr<velmora::history::HistoryState> state, asio::any_io_executor blocking, std::string id) {
  // An asio awaitable starts suspended, so nothing of the job runs on the caller's executor before
  // run_on takes it.
  auto job = ensure_here(std::move(state), std::move(id));
  co_return co_await core::async::run_on(std::move(blocking), std::move(job));
}

}  // namespace velmora::history::thumbnail
