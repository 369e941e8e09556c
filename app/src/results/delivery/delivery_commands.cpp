/*
 * Delivers a rendered screenshot to a file, the clipboard or the share picker, and files saves and
 * copies in the history. Saving and copying check the request, write the session's rendered file,
 * deliver it and then record it; if just the history fails, they keep a pending archive and answer
 * false, and a later retry files it. Completing a copied session reports that failure instead and
 * clears the session after success. The session's paths are looked up with the calling window's
 * label, and the completion state shared by these commands holds the marks and pending archives.
 * Copying a pixel color stands apart and touches no session.
 */
#include "results/delivery/delivery_commands.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>

#include <asio/co_spawn.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include "capture/session/atomic_write.h"
#include "capture/session/image_checks.h"
#include "capture/session/session_error.h"
#include "core/async.h"
#include "core/run_on.h"
#include "history/history_state.h"
#include "history/service.h"
#include "shell/image_clipboard.h"
#include "platform/provider_errors.h"
#include "results/delivery/project_preparation.h"
#include "shell/linux/gtk_clipboard_text.h"
#include "shell/shares/shares.h"

namespace velmora::results::delivery {

using bridge::PublicErrorCode;
using capture::session::InProgressMark;
using capture::session::OutputFormat;
using capture::session::PendingScreenshotArchive;
using capture::session::PreparedScreenshotProject;
namespace fs = std::filesystem;

namespace {

CommandError output_failed(std::string message) {
  return CommandError(PublicErrorCode::output_failed, std::move(message), true);
}

CommandError history_state_unavailable() { return output_failed("Screenshot history is temporarily unavailable."); }

// Turns a history failure into the command's answer. Paths and refused deletions get sentences of
// their own; database and filesystem failures leave the switch and share the general one.
CommandError from_history(const history::service::HistoryServiceError& error) {
  using Kind = history::service::HistoryServiceErrorKind;
  switch (error.kind) {
    case Kind::unsafe_path:
      return CommandError(PublicErrorCode::history_unavailable, "The history file is missing or unsafe.", true);
    case Kind::external_deletion_denied:
      return CommandError(PublicErrorCode::history_unavailable, "External files can only be unlinked from history.",
                          true);
    case Kind::database:
    case Kind::filesystem: break;
  }
  return CommandError(PublicErrorCode::internal, "Local history is temporarily unavailable.", true);
}

// Gives an absent library the same error type as a failed history call, so callers need one
// failure path; from_history turns it into the general sentence.
history::service::HistoryServiceError library_missing() {
  return history::service::HistoryServiceError::of(history::service::HistoryServiceErrorKind::filesystem);
}

history::types::HistoryMimeType mime_of(OutputFormat format) {
  return format == OutputFormat::jpeg ? history::types::HistoryMimeType::jpeg : history::types::HistoryMimeType::png;
}

// An absent project stays absent, which is how a plain screenshot is told from one with an
// editable project. When `project` has a value the result has one too, and save_result relies on
// that.
std::optional<history::service::ProjectInput> project_input(const std::optional<PreparedScreenshotProject>& project) {
  if (!project) return std::nullopt;
  return history::service::ProjectInput{project->source_path.string(), project->project_json};
}

// A managed copy of the rendered file: copies, completions and every retry.
history::service::Result<history::types::HistoryItem> archive(history::HistoryState& state,
                                                             const PendingScreenshotArchive& pending) {
  auto library = state.history.get();
  if (!library) return std::unexpected(library_missing());
  return library->archive_screenshot(pending.rendered_path.string(), mime_of(pending.format), pending.width_pixels,
                                     pending.height_pixels, project_input(pending.project));
}

// The view points into the caller's `project` and must not outlive it; the same holds for
// project_source.
std::optional<std::string_view> project_text(const std::optional<ScreenshotProjectInput>& project) {
  if (!project) return std::nullopt;
  return std::string_view(project->project_json);
}

// Empty both when there is no project and when the project came without source bytes.
std::optional<std::string_view> project_source(const std::optional<ScreenshotProjectInput>& project) {
  if (!project || !project->source_bytes) return std::nullopt;
  return std::string_view(project->source_bytes->bytes);
}

// The bytes are validated before their dimensions are read, and `jpeg` must match the format they
// are to be stored as.
CommandResult<std::pair<std::uint32_t, std::uint32_t>> rendered_size(std::string_view bytes, bool jpeg) {
  if (auto valid = capture::session::validate_image_bytes(bytes, jpeg); !valid) return std::unexpected(valid.error());
  auto size = capture::session::image_dimensions(bytes, jpeg);
  if (!size) return std::unexpected(output_failed("The rendered screenshot dimensions are invalid."));
  return *size;
}

// Absolute, without "..", with an extension the format accepts.
bool acceptable_destination(const fs::path& destination, OutputFormat format) {
  if (!destination.is_absolute()) return false;
  // The parts are compared whole and the path is not normalised: "/home/a/../b.png" is refused,
  // while "/home/a..b.png" passes this loop.
  for (const auto& part : destination) {
    if (part == "..") return false;
  }
  std::string extension = destination.extension().string();
  // `extension()` includes the dot, so ".png" becomes "png". A name without an extension goes on
  // as an empty string for the format to judge.
  if (!extension.empty()) extension.erase(0, 1);
  return capture::session::matches_extension(format, extension);
}

bool folder_exists(const fs::path& folder) {
  struct stat st{};
  // `stat` follows symbolic links, so a link to a folder counts as one; a failing call, as for a
  // missing path, gives false.
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The part of a copy shared by copy_result and complete_copied_session, up to
// the clipboard: the rendered file written and on the clipboard.
struct CopiedRendering {
  // What the caller needs to file the copy at once, or to keep as the pending archive when the
  // history fails.
  PendingScreenshotArchive archive;
};

// Several parameters are references, so the caller must keep the objects alive until this has
// finished; both callers do, by awaiting it directly with the objects in their own frames.
asio::awaitable<CommandResult<CopiedRendering>> write_and_copy(const CallingWindow& window, history::HistoryState& state,
                                                              const std::string& session_id, const ImageBytes& png,
                                                              const std::optional<ScreenshotProjectInput>& project,
                                                              RequiredFormat required) {
  // Measured from the bytes before anything is written, so an invalid image leaves the session's
  // rendered file as it was. The size later goes into the history entry.
  auto size = rendered_size(png.bytes, false);
  if (!size) co_return std::unexpected(size.error());
  auto paths = state.sessions.get_for_caller(session_id, window.label);
  if (!paths) co_return std::unexpected(capture::session::to_command_error(paths.error()));
  // Comes before the write below, so a project that cannot be prepared stops the copy while the
  // earlier rendered file is still in place.
  auto prepared = blocking::prepare_screenshot_project(*paths, required, project_text(project), project_source(project));
  if (!prepared) co_return std::unexpected(prepared.error());
  if (auto written = capture::session::blocking::atomic_write(paths->rendered, png.bytes); !written)
    co_return std::unexpected(written.error());
  // The clipboard is given the file's path and not the bytes, so the rendered file must be written
  // by now.
  std::expected<void, platform::desktop::CaptureProviderError> copied =
      co_await shell::image_clipboard::copy_image_file(state.helper.path(), paths->rendered.string());
  if (!copied) co_return std::unexpected(platform::provider_command_error(copied.error()));
  co_return CopiedRendering{PendingScreenshotArchive{paths->rendered, std::move(*prepared), size->first, size->second,
                                                     OutputFormat::png}};
}

// Null selects the real clipboard writer. Atomic because it may be set on one thread while the
// main-thread task of copy_pixel_color reads it.
std::atomic<ClipboardTextWriter> clipboard_writer_override{nullptr};

}  // namespace

void set_clipboard_text_writer_for_testing(ClipboardTextWriter writer) { clipboard_writer_override.store(writer); }

CommandResult<HistorySavedAnswer> save_result(CallingWindow window, HistoryStatePtr state, std::string session_id,
                                              ImageBytes bytes, std::string format, fs::path destination,
                                              std::optional<ScreenshotProjectInput> project) {
  // A local, so the mark lives until the function returns and spans both file writes and the
  // history call.
  auto mark = InProgressMark::begin(state->screenshot_completions, session_id);
  if (!mark) return std::unexpected(mark.error());
  // Checked before any file is touched: a session that fails here keeps its rendered file and the
  // destination stays unwritten.
  if (auto settled = state->screenshot_completions.require_archive_settled(session_id); !settled)
    return std::unexpected(settled.error());
  auto parsed = capture::session::parse_output_format(format);
  if (!parsed) return std::unexpected(capture::session::to_command_error(parsed.error()));
  auto size = rendered_size(bytes.bytes, *parsed == OutputFormat::jpeg);
  if (!size) return std::unexpected(size.error());
  // Destination and folder are checked ahead of the session lookup and the writes, so a bad choice
  // costs nothing and the user can pick another place.
  if (!acceptable_destination(destination, *parsed))
    return std::unexpected(output_failed("Choose an absolute PNG or JPEG destination."));
  if (!folder_exists(destination.parent_path()))
    return std::unexpected(output_failed("The destination folder is unavailable."));
  auto paths = state->sessions.get_for_caller(session_id, window.label);
  if (!paths) return std::unexpected(capture::session::to_command_error(paths.error()));
  auto prepared = blocking::prepare_screenshot_project(*paths, required_format_of(*parsed), project_text(project),
                                                       project_source(project));
  if (!prepared) return std::unexpected(prepared.error());
  // The session's own copy is written before the user's file. It is the one a pending archive
  // points at, so it has to exist before the history can fail.
  if (auto written = capture::session::blocking::atomic_write(paths->rendered, bytes.bytes); !written)
    return std::unexpected(written.error());
  if (auto written = capture::session::blocking::atomic_write(destination, bytes.bytes); !written)
    return std::unexpected(written.error());

  // A save is referenced in place: the history points at the user's file.
  auto library = state->history.get();
  // Starts out as the missing-library error, so an absent library and a failed record both end in
  // the pending archive below.
  history::service::Result<history::types::HistoryItem> recorded = std::unexpected(library_missing());
  if (library) {
    // Tests the optional inside the successful result: with a project the entry carries its source
    // and JSON, and the dereference of `project_input` has a value in that branch.
    recorded = *prepared ? library->record_external_screenshot_project(destination.string(), mime_of(*parsed),
                                                                       size->first, size->second,
                                                                       *project_input(*prepared))
                         : library->record_external_screenshot(destination.string(), mime_of(*parsed), size->first,
                                                               size->second);
  }
  // Listeners are told after the entry exists, and not at all when recording failed.
  if (recorded) {
    state->emit_history_updated();
    return HistorySavedAnswer{true};
  }
  // The user's file is already written, so a history failure is answered with false and not with
  // an error. The pending archive names the session's rendered file, so a retry files a managed
  // copy instead of referencing the destination.
  PendingScreenshotArchive pending{paths->rendered, std::move(*prepared), size->first, size->second, *parsed};
  if (auto kept = state->screenshot_completions.record_pending_archive(session_id, std::move(pending)); !kept)
    return std::unexpected(kept.error());
  return HistorySavedAnswer{false};
}

namespace {

asio::awaitable<CommandResult<HistorySavedAnswer>> copy_result_here(CallingWindow window, HistoryStatePtr state,
                                                                    std::string session_id, ImageBytes png,
                                                                    std::optional<ScreenshotProjectInput> project) {
  // Taken first and held in the coroutine's frame, so it stays in place while the clipboard call
  // is awaited.
  auto mark = InProgressMark::begin(state->screenshot_completions, session_id);
  if (!mark) co_return std::unexpected(mark.error());
  if (auto settled = state->screenshot_completions.require_archive_settled(session_id); !settled)
    co_return std::unexpected(settled.error());
  CommandResult<CopiedRendering> copied =
      co_await write_and_copy(window, *state, session_id, png, project, RequiredFormat::png);
  if (!copied) co_return std::unexpected(copied.error());
  // `archive` takes its argument by const reference, so after a failure the value is still whole
  // and can be moved into the pending archives below.
  if (archive(*state, copied->archive)) {
    state->emit_history_updated();
    co_return HistorySavedAnswer{true};
  }
  if (auto kept = state->screenshot_completions.record_pending_archive(session_id, std::move(copied->archive)); !kept)
    co_return std::unexpected(kept.error());
  co_return HistorySavedAnswer{false};
}

// Unlike copy_result_here, accepts any project format and treats a history failure as an error,
// because success ends the session.
asio::awaitable<CommandResult<Unit>> complete_copied_session_here(CallingWindow window, HistoryStatePtr state,
                                                                  std::string session_id, ImageBytes png,
                                                                  std::optional<ScreenshotProjectInput> project) {
  if (auto settled = state->screenshot_completions.require_archive_settled(session_id); !settled)
    co_return std::unexpected(settled.error());
  auto mark = InProgressMark::begin(state->screenshot_completions, session_id);
  if (!mark) co_return std::unexpected(mark.error());
  CommandResult<CopiedRendering> copied =
      co_await write_and_copy(window, *state, session_id, png, project, RequiredFormat::any);
  if (!copied) co_return std::unexpected(copied.error());
  // No pending archive here: the session stays, and the user can try again.
  if (auto archived = archive(*state, copied->archive); !archived) co_return std::unexpected(from_history(archived.error()));
  // Reached once the copy is on the clipboard and in the history. The archive works from the
  // session's rendered file, so this must not move ahead of it.
  cleanup_completed_screenshot(*state, session_id);
  state->emit_history_updated();
  // Set on the success path alone; each earlier return destroys the mark without completing it.
  mark->complete();
  co_return Unit{};
}

}  // namespace

asio::awaitable<CommandResult<HistorySavedAnswer>> copy_result(CallingWindow window, HistoryStatePtr state,
                                                               asio::any_io_executor blocking, std::string session_id,
                                                               ImageBytes png,
                                                               std::optional<ScreenshotProjectInput> project) {
  // An asio coroutine does not start until it is awaited, so this call just moves the arguments
  // into the job's frame. Its body, with the blocking file and history work, then runs on the
  // `blocking` executor.
  auto job =
      copy_result_here(std::move(window), std::move(state), std::move(session_id), std::move(png), std::move(project));
  co_return co_await core::async::run_on(std::move(blocking), std::move(job));
}

asio::awaitable<CommandResult<Unit>> complete_copied_session(CallingWindow window, HistoryStatePtr state,
                                                             asio::any_io_executor blocking, std::string session_id,
                                                             ImageBytes png,
                                                             std::optional<ScreenshotProjectInput> project) {
  // The job owns its arguments, as in copy_result, so nothing in it refers back to this frame from
  // the other executor.
  auto job = complete_copied_session_here(std::move(window), std::move(state), std::move(session_id), std::move(png),
                                          std::move(project));
  co_return co_await core::async::run_on(std::move(blocking), std::move(job));
}

// Takes no completion mark and adds no history entry: the session's rendered file is replaced and
// its path handed to the share picker.
asio::awaitable<CommandResult<Unit>> share_result(CallingWindow window, HistoryStatePtr state, std::string session_id,
                                                  ImageBytes png) {
  // The false asks for PNG; other bytes are refused before the session is looked up.
  if (auto valid = capture::session::validate_image_bytes(png.bytes, false); !valid) co_return std::unexpected(valid.error());
  auto paths = state->sessions.get_for_caller(session_id, window.label);
  if (!paths) co_return std::unexpected(capture::session::to_command_error(paths.error()));
  if (auto written = capture::session::blocking::atomic_write(paths->rendered, png.bytes); !written)
    co_return std::unexpected(written.error());
  // The picker receives a path, so the file has to be complete first. It stays in the session
  // afterwards, whether or not sharing succeeded.
  auto shared = co_await shell::shares::share_path(state->desktop(), window.label, paths->rendered.string());
  if (!shared) co_return std::unexpected(output_failed("The system share picker could not share the screenshot."));
  co_return Unit{};
}

// Writes the color from the main thread and waits for the outcome over a channel, for two seconds
// at most. Running out of time does not withdraw the task, so the color may still reach the
// clipboard after the error was returned.
asio::awaitable<CommandResult<Unit>> copy_pixel_color(HistoryStatePtr state, std::string value) {
  auto text = capture::session::normalized_color_text(value);
  if (!text) co_return std::unexpected(output_failed("The selected pixel color is invalid."));
  using Answer = asio::experimental::concurrent_channel<void(asio::error_code, bool)>;
  auto executor = co_await asio::this_coro::executor;
  // Room for one answer lets the main thread leave it without waiting, even before the receive
  // below has begun. Shared ownership keeps the channel alive for a task that runs after this
  // coroutine has given up.
  auto answer = std::make_shared<Answer>(executor, 1);

  // Closes the channel when the main-thread task is dropped unanswered.
  struct Reply {
    std::shared_ptr<Answer> channel;
    // True once the channel has accepted the answer; while it is false, the destructor closes the
    // channel.
    bool sent = false;
    ~Reply() {
      if (!sent) channel->close();
    }
  };
  // Shared so that the destructor runs once, with the last owner. Copies of a plain Reply would
  // each close the channel when destroyed, possibly before the answer was sent.
  auto reply = std::make_shared<Reply>();
  reply->channel = answer;
  auto shell = state->desktop();
  // A missing desktop short-circuits to false and ends in the same error as a task that was not
  // accepted.
  bool scheduled = shell && shell->run_on_main([reply, text = *text]() mutable {
    ClipboardTextWriter writer = clipboard_writer_override.load();
    bool written = writer != nullptr ? writer(text) : shell::write_clipboard_text(text);
    reply->sent = reply->channel->try_send(asio::error_code{}, written);
  });
  // Drops this coroutine's own reference. If it were kept, a task dropped unanswered would not
  // close the channel, and the wait would last the full two seconds.
  reply.reset();
  if (!scheduled) co_return std::unexpected(output_failed("The system clipboard is temporarily unavailable."));

  // The receive races the deadline: both halves on one strand.
  auto strand = asio::make_strand(executor);
  auto received = co_await asio::co_spawn(
      strand,
      core::async::until(answer->async_receive(asio::experimental::as_tuple(asio::use_awaitable)),
                         core::async::deadline_after(std::chrono::seconds(2))),
      asio::use_awaitable);
  // Three failures are told apart from here: no result means the deadline passed, `error` means
  // the channel was closed without an answer, and a false `written` means the clipboard writer
  // itself failed.
  if (!received) co_return std::unexpected(output_failed("The system clipboard did not respond."));
  auto [error, written] = *received;
  if (error) co_return std::unexpected(output_failed("The system clipboard is temporarily unavailable."));
  if (!written) co_return std::unexpected(output_failed("The pixel color could not be copied."));
  co_return Unit{};
}

CommandResult<Unit> retry_screenshot_history(CallingWindow window, HistoryStatePtr state, std::string session_id) {
  // The paths are not used; the lookup confirms that the session exists for this window before the
  // lock is taken.
  if (auto paths = state->sessions.get_for_caller(session_id, window.label); !paths)
    return std::unexpected(capture::session::to_command_error(paths.error()));
  // The lock is held across the history call, so that no output of any session
  // begins or settles meanwhile.
  auto outcome = state->screenshot_completions.with_lock(
      [&](capture::session::ScreenshotCompletionState& completion) -> std::optional<CommandResult<bool>> {
        auto found = completion.pending_archives.find(session_id);
        // Nothing pending counts as success without a history update, so a second retry after a
        // successful one gives no error.
        if (found == completion.pending_archives.end()) return CommandResult<bool>{false};
        auto archived = archive(*state, found->second);
        // The entry stays in the map after a failure, so the user can retry again with the same
        // data.
        if (!archived) return CommandResult<bool>{std::unexpected(from_history(archived.error()))};
        // Removed after the archive has succeeded and while the lock is still held, so two retries
        // cannot file the same entry twice.
        completion.pending_archives.erase(found);
        return CommandResult<bool>{true};
      });
  if (!outcome) return std::unexpected(history_state_unavailable());
  // The outer layer is the lock's own failure, handled above. The lambda returns a filled optional
  // on each of its three paths, so the second dereference has a value.
  const CommandResult<bool>& result = **outcome;
  if (!result) return std::unexpected(result.error());
  // Sent after the lock has been released, and just when an entry was filed.
  if (*result) state->emit_history_updated();
  return Unit{};
}

std::expected<void, capture::session::CaptureOperationsError> finish_completed_capture(history::HistoryState& state,
                                                                             std::string_view operation_id,
                                                                             std::string_view session_id) {
  // On success the session is left alone. If the operation cannot be finished, its session and
  // captured target are removed, and the caller gets the error of this call, since the results of
  // the removals are ignored.
  auto finished = state.capture_operations.finish_operation(operation_id);
  if (finished) return {};
  (void)state.sessions.cleanup(session_id);
  (void)state.captured_targets.remove(session_id);
  return std::unexpected(finished.error());
}

// Ends all that is kept for a finished session. Each result is discarded, so a failure in one step
// neither stops the next nor reaches the caller, whose output is already delivered.
void cleanup_completed_screenshot(history::HistoryState& state, std::string_view session_id) {
  (void)state.sessions.cleanup(session_id);
  (void)state.captured_targets.remove(session_id);
  (void)state.capture_operations.finish_session(session_id);
}

}  // namespace velmora::results::delivery
