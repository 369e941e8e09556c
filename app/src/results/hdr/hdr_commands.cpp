/*
 * Turns an SDR image and a mask into one rendered HDR artifact, then saves, copies or shares that
 * artifact on request. A preparation registers a job in the HDR store, writes its inputs to a
 * private folder, has the helper process render there, checks the output and hands the artifact to
 * the store as the job ends. Deliveries look the artifact up again by session, window and result
 * id, and hold its operation lock while they work. The public coroutines only move this work onto
 * the blocking pool. Save and copy also record the SDR picture in the history, at most once per
 * artifact.
 */
#include "results/hdr/hdr_commands.h"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "capture/hdr/app_store.h"
#include "capture/session/atomic_write.h"
#include "capture/session/image_checks.h"
#include "commands/app_state.h"
#include "core/child_process.h"
#include "core/run_on.h"
#include "core/uuid.h"
#include "history/commands.h"
#include "platform/linux/capture_provider.h"
#include "platform/linux/one_shot_run.h"
#include "platform/linux/own_slot_run.h"
#include "platform/linux/translation_process.h"
#include "platform/types.h"
#include "results/delivery/project_preparation.h"
#include "results/hdr/artifact_files.h"
#include "shell/shares/shares.h"

namespace velmora::results::hdr {

using commands::AppState;
using bridge::CallingWindow;
using bridge::CommandError;
using bridge::Unit;
using capture::hdr::remove_session;
using capture::hdr::store;
namespace fs = std::filesystem;
namespace linux = platform::linux;

namespace {

using Size = std::pair<std::uint32_t, std::uint32_t>;

// A Linux path is arbitrary bytes, but the helper commands here are only given folders whose path
// the JSON writer accepts. Whether the writer succeeds is the test; the text it produces is
// dropped.
bool utf8_path(const fs::path& path) { return core::json::write(core::json::Json(path.string())).has_value(); }

// What the helper wrote for the PNG-headed files: the SDR size and 16 bits a
// sample (byte 24 of the file is the header's bit depth).
bool sixteen_bit_png_of(std::string_view bytes, Size size) {
  // A PNG starts with 8 signature bytes, 8 bytes of chunk length and type, then 4 each for width
  // and height, so the bit depth sits at index 24 and at least 25 bytes are needed before reading
  // it. The cast keeps the comparison free of char's sign.
  auto found = capture::session::image_dimensions(bytes, false);
  return found && *found == size && bytes.size() >= 25 && static_cast<unsigned char>(bytes[24]) == 16;
}

// How much is checked depends on the format. JPEG must have the expected size, PNG also the 16-bit
// depth, while HEIC is only recognised by the "ftyp" box type at bytes 4 to 7 and its size is not
// compared.
bool image_checks_out(std::string_view bytes, HdrFormat format, Size size) {
  switch (format) {
    case HdrFormat::heic: return bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp";
    case HdrFormat::jpeg: {
      auto found = capture::session::image_dimensions(bytes, true);
      return found && *found == size;
    }
    case HdrFormat::png: break;
  }
  return sixteen_bit_png_of(bytes, size);
}

// Runs the helper over a folder that already holds sdr.png and mask.png. Every kind of failure
// becomes false, so the caller cannot tell a timeout from a bad reply. The parameters are taken by
// value because the coroutine outlives the expressions that made its arguments.
asio::awaitable<bool> render(fs::path helper, fs::path folder, HdrFormat format,
                             std::shared_ptr<core::async::CancellationSource> cancel) {
  if (!utf8_path(folder)) co_return false;
  auto command = linux::helper_command_at(
      helper, {"render-hdr", "--directory", folder.string(), "--format", std::string(format_word(format))});
  if (!command) co_return false;
  // The run races the helper's output, the deadline and the cancel flag: all on
  // one strand.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  // Only the run lives on the strand. With use_awaitable this coroutine resumes on its own
  // executor afterwards, so the file checks that follow do not occupy the strand.
  std::expected<linux::RunOutcome, platform::desktop::CaptureProviderError> outcome = co_await asio::co_spawn(
      strand, linux::translation_process::run(std::move(*command), std::string(), render_timeout, std::move(cancel)),
      asio::use_awaitable);
  if (!outcome) co_return false;
  // Success needs both a reply that decodes, judged together with the exit status, and its
  // completed flag.
  auto reply = linux::decode_helper_result<platform::types::OperationPayload>(outcome->exit_success, outcome->output);
  co_return reply && reply->completed;
}

// Everything one build needs, owned by value. It is moved into build_artifact's coroutine frame,
// so the image bytes and project text stay alive across the wait for the helper.
struct Preparation {
  CallingWindow window;
  std::shared_ptr<AppState> state;
  capture::session::SessionPaths paths;
  std::string request_id;
  bridge::ImageBytes sdr;
  bridge::ImageBytes mask;
  bridge::ScreenshotProjectInput project;
  HdrFormat format;
  std::shared_ptr<core::async::CancellationSource> cancel;
};

// Everything between registering the job and clearing it. On failure the
// artifact folder, owned here until the artifact is built, is already gone.
asio::awaitable<CommandResult<std::shared_ptr<Artifact>>> build_artifact(Preparation p) {
  // Both sizes are read before any folder exists, so a mismatch costs no disk work: a 1920 x 1080
  // picture with a 1920 x 1079 mask stops here. The SDR size is then the reference for every file
  // the helper returns.
  auto sdr_size = blocking::dimensions(p.sdr.bytes);
  if (!sdr_size) co_return std::unexpected(sdr_size.error());
  auto mask_size = blocking::dimensions(p.mask.bytes);
  if (!mask_size) co_return std::unexpected(mask_size.error());
  if (*sdr_size != *mask_size) co_return std::unexpected(failed());

  // A view into the project held by `p`, not a copy. It stays valid because `p` lives as long as
  // this coroutine.
  std::optional<std::string_view> source;
  if (p.project.source_bytes) source = p.project.source_bytes->bytes;
  auto prepared = results::delivery::blocking::prepare_screenshot_project(
      p.paths,
      p.format == HdrFormat::jpeg ? results::delivery::RequiredFormat::jpeg : results::delivery::RequiredFormat::png,
      std::string_view(p.project.project_json), source);
  if (!prepared) co_return std::unexpected(prepared.error());
  // The preparation can succeed and still yield nothing. That case has no error of its own, so it
  // is answered with the general HDR error.
  if (!*prepared) co_return std::unexpected(failed());

  // From here each early return destroys the folder handle. The handle must therefore stay in this
  // coroutine until all checks have passed.
  auto folder = blocking::create_artifact_folder(p.paths.directory);
  if (!folder) co_return std::unexpected(folder.error());
  const fs::path dir = (*folder)->path();
  if (auto written = capture::session::blocking::atomic_write(dir / "sdr.png", p.sdr.bytes); !written)
    co_return std::unexpected(written.error());
  if (auto written = capture::session::blocking::atomic_write(dir / "mask.png", p.mask.bytes); !written)
    co_return std::unexpected(written.error());

  // The helper is told only the directory and the format, so the file names are a fixed agreement:
  // it finds sdr.png and mask.png, and must leave the image, preview.png and fallback.png beside
  // them.
  bool rendered = co_await render(p.state->helper.path(), dir, p.format, p.cancel);
  // A cancel may arrive just after the helper finished successfully, so the flag is looked at
  // again and not left to the run alone.
  if (!rendered || p.cancel->cancelled()) co_return std::unexpected(failed());
  // The render may take up to 30 seconds, during which the session can end or change hands. The
  // ownership check made before the job began no longer proves anything.
  if (auto still = owned(*p.state, p.window, p.paths.id); !still) co_return std::unexpected(still.error());

  auto image = blocking::read_artifact(dir / image_file_name(p.format));
  if (!image || !image_checks_out(*image, p.format, *sdr_size)) co_return std::unexpected(failed());
  auto preview = blocking::read_artifact(dir / "preview.png");
  // The preview is a 16-bit PNG whatever the chosen format, so a JPEG request still goes through
  // the PNG check here.
  if (!preview || !sixteen_bit_png_of(*preview, *sdr_size)) co_return std::unexpected(failed());
  // The fallback is decoded here, before the store's lock: session cancels and
  // finishes need that lock and must not wait behind a 128 MiB decode.
  auto fallback = blocking::read_artifact(dir / "fallback.png");
  if (!fallback) co_return std::unexpected(failed());
  auto fallback_size = blocking::dimensions(*fallback);
  if (!fallback_size || *fallback_size != *sdr_size) co_return std::unexpected(failed());

  // Built only once every output has passed. The request id becomes the artifact's id, which is
  // what the page later sends back as the result id, and the folder's ownership moves in, so the
  // files now live as long as the artifact.
  auto artifact = std::make_shared<Artifact>();
  artifact->session_id = p.paths.id;
  artifact->window_label = p.window.label;
  artifact->id = p.request_id;
  artifact->project = std::move(**prepared);
  artifact->folder = std::move(*folder);
  artifact->width = sdr_size->first;
  artifact->height = sdr_size->second;
  artifact->format = p.format;
  co_return artifact;
}

// Tries the artifact's operation lock and runs `work` while holding it.
template <class Work>
asio::awaitable<CommandResult<Unit>> delivering(const bridge::AppStatePtr& state, const CallingWindow& window,
                                                const std::string& session_id, const std::string& result_id,
                                                Work work) {
  // Ownership comes first, so a window that does not own the session never reaches the store
  // lookup.
  if (auto paths = owned(*state, window, session_id); !paths) co_return std::unexpected(paths.error());
  auto artifact = store(state)->artifact(session_id, window.label, result_id);
  if (!artifact) co_return std::unexpected(artifact.error());
  // The lock is tried, not waited for: a second delivery of the same artifact fails at once while
  // the first is running.
  auto held = (*artifact)->operation_lock.try_take();
  if (!held) co_return std::unexpected(failed());
  // `held` and `artifact` stay in this frame until the work is done, so the lock covers its waits
  // too and the artifact survives even if the store lets go of it meanwhile.
  CommandResult<Unit> done = co_await work(**artifact);
  co_return done;
}

}  // namespace

// The keys are the page's names, hence fallbackPath in camel case. The path can be written as JSON
// because render has already refused a folder that cannot.
core::json::Json HdrPrepared::to_json() const {
  core::json::Json out = core::json::Json::object();
  out["id"] = id;
  out["width"] = width;
  out["height"] = height;
  out["fallbackPath"] = fallback_path.string();
  return out;
}

// A missing format means heic, which prepare_here then refuses, so a request has to name png or
// jpeg to get a rendering.
HdrFormat format_of(const std::optional<commands::HdrFormat>& format) {
  if (!format) return HdrFormat::heic;
  switch (format->value) {
    case commands::HdrFormat::png: return HdrFormat::png;
    case commands::HdrFormat::jpeg: return HdrFormat::jpeg;
    case commands::HdrFormat::heic: break;
  }
  return HdrFormat::heic;
}

bool renders(HdrFormat format) { return format != HdrFormat::heic; }

// The lookup's own error is dropped for the general one, so the caller gets the same answer
// whatever made the lookup fail.
CommandResult<capture::session::SessionPaths> owned(AppState& state, const CallingWindow& window, std::string_view session_id) {
  auto paths = state.sessions.get_owned(session_id, window.label);
  if (!paths) return std::unexpected(failed());
  return std::move(*paths);
}

namespace {

asio::awaitable<CommandResult<HdrPrepared>> prepare_here(CallingWindow window, bridge::AppStatePtr state,
                                                         std::string session_id, std::string request_id,
                                                         bridge::ImageBytes sdr, bridge::ImageBytes mask,
                                                         bridge::ScreenshotProjectInput project,
                                                         std::optional<commands::HdrFormat> format) {
  HdrFormat chosen = format_of(format);
  // Refused before the job is registered, so a bad format or a malformed id leaves nothing to
  // undo.
  if (!renders(chosen) || !core::Uuid::parse(request_id)) co_return std::unexpected(failed());
  auto paths = owned(*state, window, session_id);
  if (!paths) co_return std::unexpected(paths.error());

  auto cancel = core::async::CancellationSource::create();
  auto hdr_store = store(state);
  // The job and the preparation share one cancellation source, which is how a cancel made through
  // the store's job can reach the running helper. The job must be registered before the build
  // starts.
  if (auto begun = hdr_store->begin_job(Job{session_id, window.label, request_id, cancel}); !begun)
    co_return std::unexpected(begun.error());
  // The values are matched to the fields by position. `sdr` and `mask` have the same type, so
  // swapping them would still compile.
  Preparation preparation{window,          state,           std::move(*paths), request_id, std::move(sdr),
                          std::move(mask), std::move(project), chosen,          cancel};
  CommandResult<std::shared_ptr<Artifact>> built = co_await build_artifact(std::move(preparation));

  std::shared_ptr<Artifact> artifact = built ? *built : nullptr;
  // Reached after a failed build as well, with a null artifact, so the job is cleared either way.
  // Do not return between begin_job and this call. Its error wins over the build's.
  auto ended = hdr_store->end_job(artifact);
  if (!ended) co_return std::unexpected(ended.error());
  if (!built) co_return std::unexpected(built.error());
  co_return HdrPrepared{artifact->id, artifact->width, artifact->height, artifact->folder->path() / "fallback.png"};
}

}  // namespace

// Names the job by the same session, window and request id that prepare_here registered. It does
// no file work and so answers directly, without the blocking pool.
CommandResult<Unit> cancel_hdr_image(CallingWindow window, bridge::AppStatePtr state, std::string session_id,
                                     std::string request_id) {
  if (auto paths = owned(*state, window, session_id); !paths) return std::unexpected(paths.error());
  if (!core::Uuid::parse(request_id)) return std::unexpected(failed());
  if (auto cancelled = store(state)->cancel({session_id, window.label, request_id}); !cancelled)
    return std::unexpected(cancelled.error());
  return Unit{};
}

CommandResult<void> archive(AppState& state, Artifact& artifact) {
  // The check, the recording and the flag all happen under one lock, so two callers cannot both
  // record. The result has layers: no outcome if the lock gave none, an inner error from the
  // history, then true for a new record or false for an earlier one.
  auto outcome = artifact.archived.with_lock([&](bool& archived) -> CommandResult<bool> {
    if (archived) return false;
    auto library = state.history.get();
    if (!library) {
      return std::unexpected(
          CommandError(bridge::PublicErrorCode::internal, "Local history is temporarily unavailable.", true));
    }
    auto recorded = library->archive_screenshot(
        (artifact.folder->path() / "sdr.png").string(), history::types::HistoryMimeType::png, artifact.width,
        artifact.height,
        history::service::ProjectInput{artifact.project.source_path.string(), artifact.project.project_json});
    if (!recorded) return std::unexpected(history::commands::from_service_error(recorded.error()));
    // Set only after the library accepted the picture, so a failed attempt can be repeated.
    archived = true;
    return true;
  });
  if (!outcome) return std::unexpected(failed());
  if (!*outcome) return std::unexpected(outcome->error());
  // Sent outside the lock and only for a new record: the first save announces a change, a second
  // save of the same artifact does not.
  if (**outcome) state.emit_history_updated();
  return {};
}

namespace {

asio::awaitable<CommandResult<Unit>> save_here(CallingWindow window, bridge::AppStatePtr state,
                                               std::string session_id, std::string result_id, fs::path destination) {
  // The lambda captures by reference. That holds because this coroutine stays suspended in
  // delivering, with its parameters alive, until the work has finished.
  auto work = [&](Artifact& artifact) -> asio::awaitable<CommandResult<Unit>> {
    auto image = blocking::read_artifact(artifact.image_path());
    if (!image) co_return std::unexpected(image.error());
    // Archiving comes before the write. If the write then fails, for example because of the
    // destination, a retry finds the artifact already recorded and goes straight on to saving.
    if (auto archived = archive(*state, artifact); !archived) co_return std::unexpected(archived.error());
    if (auto saved = blocking::save_new(destination, *image, artifact.format); !saved)
      co_return std::unexpected(saved.error());
    // Remembered only after the file was written, because share_here relies on it. A later save to
    // another place replaces it, so sharing uses the latest one.
    bool stored = artifact.saved_path.with_lock([&](std::optional<fs::path>& saved) { saved = destination; });
    if (!stored) co_return std::unexpected(failed());
    co_return Unit{};
  };
  CommandResult<Unit> done = co_await delivering(state, window, session_id, result_id, work);
  co_return done;
}

asio::awaitable<CommandResult<Unit>> copy_here(CallingWindow window, bridge::AppStatePtr state,
                                               std::string session_id, std::string result_id) {
  auto work = [&](Artifact& artifact) -> asio::awaitable<CommandResult<Unit>> {
    if (artifact.format != HdrFormat::heic) co_return std::unexpected(failed());
    if (auto archived = archive(*state, artifact); !archived) co_return std::unexpected(archived.error());
    const fs::path folder = artifact.folder->path();
    if (!utf8_path(folder)) co_return std::unexpected(failed());
    auto command = linux::helper_command_at(state->helper.path(), {"copy-hdr", "--directory", folder.string()});
    if (!command) co_return std::unexpected(failed());
    std::expected<linux::RunOutcome, platform::desktop::CaptureProviderError> outcome =
        co_await linux::run_in_own_slot(std::move(*command), copy_timeout);
    if (!outcome) co_return std::unexpected(failed());
    auto reply = linux::decode_helper_result<platform::types::OperationPayload>(outcome->exit_success, outcome->output);
    if (!reply || !reply->completed) co_return std::unexpected(failed());
    co_return Unit{};
  };
  CommandResult<Unit> done = co_await delivering(state, window, session_id, result_id, work);
  co_return done;
}

asio::awaitable<CommandResult<Unit>> share_here(CallingWindow window, bridge::AppStatePtr state,
                                                std::string session_id, std::string result_id) {
  auto work = [&](Artifact& artifact) -> asio::awaitable<CommandResult<Unit>> {
    // The path is copied out so the lock is not held during the file reads and the wait for the
    // share.
    auto saved = artifact.saved_path.with_lock([](std::optional<fs::path>& path) { return path; });
    // The outer test is for the lock, the inner one for an artifact that has not been saved yet;
    // both refuse.
    if (!saved || !*saved) co_return std::unexpected(failed());
    const fs::path path = **saved;
    // Shared only as the very bytes it was saved with.
    auto on_disk = blocking::read_artifact(path);
    auto image = blocking::read_artifact(artifact.image_path());
    // The user may have edited, replaced or deleted the saved file since, so its whole content is
    // compared with the artifact's image.
    if (!on_disk || !image || *on_disk != *image) co_return std::unexpected(failed());
    auto shared = co_await shell::shares::share_path(state->desktop(), window.label, path.string());
    if (!shared) co_return std::unexpected(failed());
    co_return Unit{};
  };
  CommandResult<Unit> done = co_await delivering(state, window, session_id, result_id, work);
  co_return done;
}

}  // namespace

// Each writes, reads and checks artifact files: on the blocking pool, where
// the helper runs are waited for without a thread.
asio::awaitable<CommandResult<HdrPrepared>> prepare_hdr_image(CallingWindow window, bridge::AppStatePtr state,
                                                              asio::any_io_executor blocking, std::string session_id,
                                                              std::string request_id, bridge::ImageBytes sdr,
                                                              bridge::ImageBytes mask,
                                                              bridge::ScreenshotProjectInput project,
                                                              std::optional<commands::HdrFormat> format) {
  // Calling the coroutine only stores the moved arguments in its frame. Its body starts when
  // run_on awaits it on the pool, so no file work happens on the caller's executor.
  auto job = prepare_here(std::move(window), std::move(state), std::move(session_id), std::move(request_id),
                          std::move(sdr), std::move(mask), std::move(project), std::move(format));
  co_return co_await core::async::run_on(std::move(blocking), std::move(job));
}

asio::awaitable<CommandResult<Unit>> save_hdr_image(bridge::AppHandle, CallingWindow window,
                                                    bridge::AppStatePtr state, asio::any_io_executor blocking,
                                                    std::string session_id, std::string result_id,
                                                    fs::path destination) {
  auto job = save_here(std::move(window), std::move(state), std::move(session_id), std::move(result_id),
                       std::move(destination));
  co_return co_await core::async::run_on(std::move(blocking), std::move(job));
}

asio::awaitable<CommandResult<Unit>> copy_hdr_image(bridge::AppHandle, CallingWindow window,
                                                    bridge::AppStatePtr state, asio::any_io_executor blocking,
                                                    std::string session_id, std::string result_id) {
  auto job = copy_here(std::move(window), std::move(state), std::move(session_id), std::move(result_id));
  co_return co_await core::async::run_on(std::move(blocking), std::move(job));
}

asio::awaitable<CommandResult<Unit>> share_hdr_image(bridge::AppHandle, CallingWindow window,
                                                     bridge::AppStatePtr state, asio::any_io_executor blocking,
                                                     std::string session_id, std::string result_id) {
  // The share itself is also awaited from the pool, after the two file reads that have to run
  // there.
  auto job = share_here(std::move(window), std::move(state), std::move(session_id), std::move(result_id));
  co_return co_await core::async::run_on(std::move(blocking), std::move(job));
}

}  // namespace velmora::results::hdr
