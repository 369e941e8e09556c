/*
 * Exports an edited project as a GIF by rendering it to video, converting that render into a
 * hidden file, checking the result and copying it to the chosen destination. The outer coroutine
 * registers the job, waits for the export lock, and records the metric and history once the lock
 * is released. The inner one does the work under the lock and looks at the shared cancel signal
 * between its slow steps. The destination is written last, so a refusal or failure in an earlier
 * step leaves it untouched.
 */
#include "editor/commands/gif_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <system_error>

#include "core/path_components.h"
#include "core/unique_fd.h"
#include "editor/commands/edited_duration.h"
#include "editor/commands/export_destination.h"
#include "editor/commands/render_copy.h"

namespace velmora::editor::commands {

namespace {

using velmora::bridge::PublicErrorCode;

// The GIF limits the helper works to; only the duration, the sides and the
// bytes are checked here, the rate and the frame count are the helper's.
constexpr unsigned kGifSeconds = 15;
// This and the neighbouring numbers only fill the sentence of gif_limit_error. The checks compare
// with kGifMaxEditedMs and the helper's constants, so a changed limit has to be changed in both
// places.
constexpr unsigned kGifSide = 720;
constexpr unsigned kGifFps = 10;
constexpr unsigned kGifFrames = 150;
constexpr unsigned kGifMiB = 25;

// Removes the hidden GIF whatever the conversion did.
class IntermediateGif {
 public:
  explicit IntermediateGif(std::filesystem::path path) : path_(std::move(path)) {}
  // Not copyable, because the destructor of a second owner would delete the file while the first
  // still uses it.
  IntermediateGif(const IntermediateGif&) = delete;
  IntermediateGif& operator=(const IntermediateGif&) = delete;
  ~IntermediateGif() {
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor that may run on an error path.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What a successful conversion leaves for the metrics and the history.
struct Converted {
  helper::ExportPayload payload;
};
using LockedRun = std::expected<std::optional<Converted>, CommandError>;

asio::awaitable<LockedRun> convert_and_copy(const ExportContext& context, std::string session_id,
                                            types::VideoEditProject project, std::filesystem::path destination,
                                            helper::CancelSignal cancel) {
  const VideoEditorService& editor = *context.editor;
  if (auto valid = blocking::validate_gif_destination(destination, editor.private_folders()); !valid)
    co_return std::unexpected(valid.error());
  // Measured before the render, both because the project is moved into it and because an overlong
  // edit is then refused without rendering. An edit of exactly 15,000 ms passes, one of 15,001 ms
  // gets the limit sentence.
  const auto duration = edited_duration_ms(project);
  if (!duration) co_return std::unexpected(edit_export_error());
  if (*duration > kGifMaxEditedMs) co_return std::unexpected(gif_limit_error());

  auto render = co_await render_video_project_with(context, session_id, std::move(project), cancel);
  if (!render) co_return std::unexpected(render.error());
  if (cancel->cancelled()) co_return std::unexpected(edit_export_cancelled_error());

  auto allocated = editor.edit_store().allocate_gif_export(session_id);
  if (!allocated) co_return std::unexpected(edit_export_error());
  // From here on each way out of the coroutine removes the hidden file, including the successful
  // one after the copy.
  IntermediateGif gif(std::move(*allocated));
  auto converted =
      co_await context.gif_exporter->export_gif_cancellable(session_id, render->path.value, gif.path(), cancel);
  if (!converted) co_return std::unexpected(edit_export_error());
  if (auto valid = blocking::validate_gif_payload(*converted, gif.path()); !valid)
    co_return std::unexpected(valid.error());
  // The last look at the signal: the copy is not given it, so a cancel that arrives during the
  // copy no longer stops the export and it ends as complete.
  if (cancel->cancelled()) co_return std::unexpected(edit_export_cancelled_error());
  if (auto copied = blocking::copy_render_atomically(gif.path(), destination); !copied)
    co_return std::unexpected(copied.error());
  co_return Converted{std::move(*converted)};
}

}  // namespace

CommandError gif_limit_error() {
  const std::string message = "GIF exports are limited to " + std::to_string(kGifSeconds) + " seconds, " +
                              std::to_string(kGifSide) + " pixels, " + std::to_string(kGifFps) + " FPS, " +
                              std::to_string(kGifFrames) + " frames, and " + std::to_string(kGifMiB) + " MiB.";
  return {PublicErrorCode::edit_export_failed, message, true};
}

namespace blocking {

std::expected<void, CommandError> validate_gif_payload(const helper::ExportPayload& payload,
                                                       const std::filesystem::path& expected) {
  if (!core::same_path(payload.output_path, expected.native())) return std::unexpected(edit_export_error());
  if (payload.duration_ms < 1 || payload.duration_ms > helper::kGifMaxDurationMs || payload.width_pixels < 1 ||
      payload.width_pixels > helper::kGifMaxSidePixels || payload.height_pixels < 1 ||
      payload.height_pixels > helper::kGifMaxSidePixels || payload.size_bytes < 1 ||
      payload.size_bytes > helper::kGifMaxBytes)
    return std::unexpected(edit_export_error());
  // The type, the size and the signature are all read through this one descriptor, so they
  // describe the same file even if the path is replaced meanwhile. O_NOFOLLOW makes the open fail
  // when the last path component is a link.
  core::UniqueFd file(::open(expected.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) != payload.size_bytes)
    return std::unexpected(edit_export_error());
  std::array<char, 6> head{};
  std::size_t got = 0;
  // A read may return fewer bytes than asked for or be interrupted, so it repeats until six bytes
  // are in. End of file or an error leaves the loop early, and the count check below then refuses
  // the file.
  while (got < head.size()) {
    const ssize_t n = ::read(file.get(), head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != head.size() ||
      (std::memcmp(head.data(), "GIF89a", 6) != 0 && std::memcmp(head.data(), "GIF87a", 6) != 0))
    return std::unexpected(edit_export_error());
  return {};
}

}  // namespace blocking

asio::awaitable<std::expected<ExportOutcome, CommandError>> export_video_project_gif(
    ExportContext context, std::string session_id, std::optional<std::string> operation_id,
    types::VideoEditProject project, std::filesystem::path destination) {
  // Taken now because the project is moved away below, while the history entry needs this path at
  // the end.
  const auto document = project_document_path(project);
  if (!document) co_return std::unexpected(edit_export_error());
  const auto started = std::chrono::steady_clock::now();
  // Registered before waiting for the lock, so that a cancel can reach an export that is still
  // queued.
  auto registered = register_export(context.editor->export_jobs(), session_id, operation_id);
  if (!registered) co_return std::unexpected(registered.error());

  // Starts as a value holding an empty optional, and stays so when no lock guard is obtained. That
  // state means cancelled while waiting and gives the cancelled outcome, whereas a cancel noticed
  // inside convert_and_copy comes back as an error.
  LockedRun ran;
  {
    RunningJob job(*context.running_jobs);
    auto guard = co_await lock_unless_cancelled(context, registered->cancel);
    if (guard) ran = co_await convert_and_copy(context, session_id, std::move(project), destination, registered->cancel);
  }  // the lock first, then the job count
  registered->registration.reset();

  if (!ran || !*ran) {
    record_export_metric(context, started, std::nullopt);
    if (!ran) co_return std::unexpected(ran.error());
    co_return ExportOutcome{ExportOutcome::cancelled};
  }
  const helper::ExportPayload& gif = (*ran)->payload;
  record_export_metric(context, started, gif.duration_ms);
  // Stays false without a history or when the entry cannot be stored. The export still counts as
  // complete, since the file is already at its destination.
  bool recorded = false;
  if (context.history) {
    recorded = context.history
                   ->record_gif_export(destination.string(), gif.duration_ms, gif.width_pixels, gif.height_pixels,
                                       session_id, document->string())
                   .has_value();
  }
  emit_history_outcome(context, recorded);
  co_return ExportOutcome{ExportOutcome::complete};
}

}  // namespace velmora::editor::commands
