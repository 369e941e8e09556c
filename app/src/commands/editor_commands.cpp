// Commands of the video editor: projects, timeline data, captions, narration
// and exports.

#include <filesystem>

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include "bridge/answers.h"
#include "commands/catalogs.h"
#include "bridge/module_documents.h"
#include "core/try.h"
#include "editor/auto_focus/auto_focus_command.h"
#include "editor/captions/caption_export.h"
#include "editor/captions/caption_generation.h"
#include "editor/commands/audio_waveform_load.h"
#include "editor/commands/default_export_name.h"
#include "editor/commands/editor_job.h"
#include "editor/commands/gif_export.h"
#include "editor/commands/project_load.h"
#include "editor/commands/video_editor_service.h"
#include "editor/helper/source_inspection.h"
#include "editor/interactions/interaction_events.h"
#include "editor/narration/narration_preparation.h"
#include "editor/versions/versions_export.h"
#include "bridge/metrics_service.h"

namespace velmora::commands {

namespace {

using Json = core::json::Json;
using Path = std::filesystem::path;
using S = std::string;
using SessionId = Arg<"sessionId", S>;
using Project = Arg<"project", VideoEditProjectDocument>;

// Finds the editor service for a command, or answers not_available_yet. Both levels are tested,
// the outer handle and the pointer inside it, because either may be empty. The shared_ptr comes
// back by value, so a caller shares ownership of the service for as long as it keeps the result.
std::expected<std::shared_ptr<editor::commands::VideoEditorService>, CommandError> editor_of(const AppState& state) {
  auto editor = state.video_editor.editor.get();
  if (!editor || !*editor) return std::unexpected(not_available_yet());
  return *editor;
}

// The project as the web interface reads it: the stored document's own form.
CommandResult<Json> project_answer(const editor::types::VideoEditProject& project) {
  // The project goes through its stored text and is parsed again, so the page sees the format that
  // write_project produces and no second mapping has to be kept in step. A failure in either step
  // is reported as project_invalid.
  auto text = editor::types::write_project(project);
  if (!text) return std::unexpected(editor::commands::project_invalid());
  auto value = core::json::parse_strict(*text);
  if (!value) return std::unexpected(editor::commands::project_invalid());
  return std::move(*value);
}

// Parses the document, stores it and answers with the project that the store step returned, timing
// the whole run.
CommandResult<Json> save_video_project(AppStatePtr state, S session_id, VideoEditProjectDocument document) {
  const auto started = std::chrono::steady_clock::now();
  // The work sits in a lambda called on the spot so that an early return, from VELMORA_TRY or the
  // parse check, leaves only the lambda. Without it a failed save would skip the duration recorded
  // below.
  auto saved = [&]() -> CommandResult<Json> {
    auto editor = VELMORA_TRY(editor_of(*state));
    auto project = editor::types::read_project(document.value);
    if (!project) return std::unexpected(editor::commands::project_invalid());
    // The reply is built from `stored`, not from the parsed input, so the page continues from what
    // the save step handed back.
    auto stored = VELMORA_TRY(editor::commands::blocking::save_video_project_with(
        editor->recordings(), editor->edit_store(), session_id, *project));
    return project_answer(stored);
  }();
  // Recorded for failed saves as well; the time covers parsing, storing and building the answer.
  state->metrics.record_duration(MetricOperation::editor_save, std::chrono::steady_clock::now() - started);
  return saved;
}

// Loads a project on the blocking executor, one load at a time under the editor's load lock. The
// lambda captures by reference, which holds because this coroutine stays suspended, with its
// parameters and locals alive, until the spawned one has finished.
asio::awaitable<CommandResult<Json>> load_video_project(AppStatePtr state, asio::any_io_executor blocking,
                                                        S session_id) {
  const auto started = std::chrono::steady_clock::now();
  auto load = [&]() -> asio::awaitable<CommandResult<Json>> {
    // A coroutine cannot leave by a plain return, so each step here is tested by hand and ended
    // with co_return.
    auto editor = editor_of(*state);
    if (!editor) co_return std::unexpected(editor.error());
    // Taken before the inspector is built and the project is read. The guard is a local of the
    // lambda, so it lasts through the load and the conversion to JSON. Failing to get the lock
    // gives the same answer as a missing editor.
    auto guard = co_await (*editor)->load_lock()->lock();
    if (!guard) co_return std::unexpected(not_available_yet());
    editor::helper::HelperSourceInspector inspector(state->helper.path());
    auto project = co_await editor::commands::load_video_project_with(inspector, (*editor)->recordings(),
                                                                      (*editor)->edit_store(), session_id);
    if (!project) co_return std::unexpected(project.error());
    co_return project_answer(*project);
  };
  // The closure is moved into co_spawn, which keeps it alive while its coroutine runs.
  auto loaded = co_await asio::co_spawn(blocking, std::move(load), asio::use_awaitable);
  // The clock started before the hop to the other executor, so the duration includes queueing and
  // any wait for the load lock, and failed loads count too.
  state->metrics.record_duration(MetricOperation::editor_load, std::chrono::steady_clock::now() - started);
  co_return loaded;
}

// Needs only the recordings store and the session id, neither the helper nor a project document,
// so it is a plain function that the table runs as blocking.
CommandResult<Json> load_video_interaction_events(AppStatePtr state, S session_id) {
  auto editor = VELMORA_TRY(editor_of(*state));
  auto events = VELMORA_TRY(editor::commands::blocking::load_interactions(editor->recordings(), session_id));
  return editor::interactions::to_json(events);
}

// Runs `job` with the editor's job context on the blocking pool: the assist
// jobs read and write session files between their helper runs.
template <class Job>
asio::awaitable<CommandResult<Json>> editor_job(AppStatePtr state, asio::any_io_executor blocking, Job job) {
  // Everything is captured by reference, the job included. The references hold because editor_job
  // itself waits for the spawned coroutine before its frame goes away.
  auto run = [&]() -> asio::awaitable<CommandResult<Json>> {
    // Looked up after the hop, inside the spawned coroutine. If there is no editor, the job is
    // never called.
    auto editor = editor_of(*state);
    if (!editor) co_return std::unexpected(editor.error());
    editor::helper::HelperSourceInspector inspector(state->helper.path());
    // The first `*` opens the expected, the second the shared_ptr. The local `editor` keeps the
    // service alive for the whole job, and `inspector` is declared before the context so that it
    // is destroyed after it. A job must not keep the context reference once it has completed,
    // since the context lives in this frame.
    editor::commands::EditorJobContext context{**editor, inspector, state->helper.path(),
                                               state->video_editor.running_jobs};
    co_return co_await job(context);
  };
  co_return co_await asio::co_spawn(blocking, std::move(run), asio::use_awaitable);
}

using Context = editor::commands::EditorJobContext;

// Parses the document on the pool, runs the focus job and answers with the whole resulting
// project. The lambda refers to this coroutine's parameters, so editor_job has to be awaited here
// and not merely started.
asio::awaitable<CommandResult<Json>> generate_video_auto_focus(AppStatePtr state, asio::any_io_executor blocking,
                                                               S session_id, VideoEditProjectDocument document,
                                                               double scale, bool follow_cursor) {
  co_return co_await editor_job(state, blocking, [&](Context& context) -> asio::awaitable<CommandResult<Json>> {
    auto project = editor::types::read_project(document.value);
    // An unreadable document gets the focus module's own error here, where the caption and
    // narration commands use invalid_editing_source.
    if (!project) co_return std::unexpected(editor::auto_focus::focus_request_invalid());
    auto focused = co_await editor::auto_focus::generate_video_auto_focus(context, session_id, std::move(*project),
                                                                          scale, follow_cursor);
    if (!focused) co_return std::unexpected(focused.error());
    co_return project_answer(*focused);
  });
}

// Works from the session id alone, with no project document to parse. The sample count is passed
// on as received, so any limit on it has to come from the called function.
asio::awaitable<CommandResult<Json>> load_video_audio_waveform(AppStatePtr state, asio::any_io_executor blocking,
                                                               S session_id, std::uint64_t sample_count) {
  co_return co_await editor_job(state, blocking, [&](Context& context) -> asio::awaitable<CommandResult<Json>> {
    auto waveform = co_await editor::commands::load_video_audio_waveform(context, session_id, sample_count);
    if (!waveform) co_return std::unexpected(waveform.error());
    co_return editor::helper::to_json(*waveform);
  });
}

// Session and operation ids are passed on together; cancel_video_captions takes the same pair, so
// a page that may want to cancel must keep the operation id it sent.
asio::awaitable<CommandResult<Json>> generate_video_captions(AppStatePtr state, asio::any_io_executor blocking,
                                                             S session_id, S operation_id,
                                                             VideoEditProjectDocument document, S language, S role) {
  co_return co_await editor_job(state, blocking, [&](Context& context) -> asio::awaitable<CommandResult<Json>> {
    auto project = editor::types::read_project(document.value);
    if (!project) co_return std::unexpected(editor::commands::invalid_editing_source());
    auto result = co_await editor::captions::generate_video_captions(context, session_id, operation_id,
                                                                     std::move(*project), language, role);
    if (!result) co_return std::unexpected(result.error());
    co_return result->to_json();
  });
}

// Takes no operation id, unlike caption generation, so there is nothing for a page to name in a
// cancel request.
asio::awaitable<CommandResult<Json>> export_video_captions(AppStatePtr state, asio::any_io_executor blocking,
                                                           S session_id, VideoEditProjectDocument document,
                                                           Path destination) {
  co_return co_await editor_job(state, blocking, [&](Context& context) -> asio::awaitable<CommandResult<Json>> {
    auto project = editor::types::read_project(document.value);
    if (!project) co_return std::unexpected(editor::commands::invalid_editing_source());
    auto written = co_await editor::captions::export_video_captions(context, session_id, std::move(*project),
                                                                    destination);
    if (!written) co_return std::unexpected(written.error());
    // editor_job fixes the result type to Json, so a success without data is sent as null.
    co_return Json(nullptr);
  });
}

// Follows the same path as caption generation: parse on the pool, then await the job with both
// ids. The project is moved because nothing reads it afterwards.
asio::awaitable<CommandResult<Json>> prepare_video_narration(AppStatePtr state, asio::any_io_executor blocking,
                                                             S session_id, S operation_id,
                                                             VideoEditProjectDocument document) {
  co_return co_await editor_job(state, blocking, [&](Context& context) -> asio::awaitable<CommandResult<Json>> {
    auto project = editor::types::read_project(document.value);
    if (!project) co_return std::unexpected(editor::commands::invalid_editing_source());
    auto prepared = co_await editor::narration::prepare_video_narration(context, session_id, operation_id,
                                                                        std::move(*project));
    if (!prepared) co_return std::unexpected(prepared.error());
    co_return Json(prepared->native());
  });
}

// Goes straight to the editor service without a job context, so no inspector is created and no
// executor is needed to ask for a cancel.
CommandResult<Unit> cancel_video_captions(AppStatePtr state, S session_id, S operation_id) {
  auto editor = VELMORA_TRY(editor_of(*state));
  VELMORA_TRY_VOID(editor::captions::cancel_video_captions(*editor, session_id, operation_id));
  return Unit{};
}

// Both ids are plain strings, so swapping them would still compile; the order has to stay session
// first, then operation.
CommandResult<Unit> cancel_video_narration(AppStatePtr state, S session_id, S operation_id) {
  auto editor = VELMORA_TRY(editor_of(*state));
  VELMORA_TRY_VOID(editor::narration::cancel_video_narration(*editor, session_id, operation_id));
  return Unit{};
}

// ---- Exports ----------------------------------------------------------------

std::expected<editor::commands::ExportContext, CommandError> export_context_of(const AppStatePtr& state) {
  // Gathers what an export needs from the application state. The four export commands call it
  // before their hop to the blocking pool, so an unavailable editor is reported without starting
  // any work there, and state->desktop() is read on the calling side.
  auto editor = VELMORA_TRY(editor_of(*state));
  // One exporter object fills both the video and the GIF slot; the two fields share ownership of
  // it.
  auto exporter = std::make_shared<editor::helper::HelperVideoExporter>(state->helper.path());
  editor::commands::ExportContext context;
  context.editor = std::move(editor);
  context.exporter = exporter;
  context.gif_exporter = exporter;
  // These are raw pointers into the application state and do not keep it alive. Each caller holds
  // its AppStatePtr in its own coroutine frame until the export has finished, and a new caller
  // must do the same.
  context.running_jobs = &state->video_editor.running_jobs;
  context.metrics = &state->metrics;
  context.history = state->history.get();
  context.shell = state->desktop();
  return context;
}

// Parses a document for the export commands, so that they all report an unreadable one as
// project_invalid.
std::expected<editor::types::VideoEditProject, CommandError> project_of(const VideoEditProjectDocument& document) {
  auto project = editor::types::read_project(document.value);
  if (!project) return std::unexpected(editor::commands::project_invalid());
  return std::move(*project);
}

// Exports read and write files throughout, so they run on the blocking pool;
// their waits for the helper hold no thread.
template <class T>
asio::awaitable<CommandResult<T>> on_blocking(asio::any_io_executor blocking, asio::awaitable<CommandResult<T>> job) {
  // The awaitable passed in has not begun: an asio coroutine starts suspended and runs first where
  // it is spawned. That is why callers can create the job on their own executor and still have its
  // whole body run on the pool. It can be awaited only once, hence the move.
  co_return co_await asio::co_spawn(blocking, std::move(job), asio::use_awaitable);
}

// Checks run in a fixed order on the calling executor: the editor first, then the document. If
// both are bad, the page hears about the editor. Only after both pass does work go to the pool,
// unlike the editor_job commands, which parse there.
asio::awaitable<CommandResult<ExportOutcome>> export_video_project(AppStatePtr state, asio::any_io_executor blocking,
                                                                   S session_id, std::optional<S> operation_id,
                                                                   VideoEditProjectDocument document,
                                                                   Path destination) {
  auto context = export_context_of(state);
  if (!context) co_return std::unexpected(context.error());
  auto project = project_of(document);
  if (!project) co_return std::unexpected(project.error());
  // This call only creates the coroutine; nothing is exported until on_blocking spawns it.
  auto job = editor::commands::export_video_project(std::move(*context), std::move(session_id),
                                                    std::move(operation_id), std::move(*project),
                                                    std::move(destination));
  co_return co_await on_blocking(std::move(blocking), std::move(job));
}

// Keeps the same order of checks and the same error results as export_video_project, and differs
// in the export function it starts. A change to the shared steps has to be made in both.
asio::awaitable<CommandResult<ExportOutcome>> export_video_project_gif(AppStatePtr state,
                                                                       asio::any_io_executor blocking, S session_id,
                                                                       std::optional<S> operation_id,
                                                                       VideoEditProjectDocument document,
                                                                       Path destination) {
  auto context = export_context_of(state);
  if (!context) co_return std::unexpected(context.error());
  auto project = project_of(document);
  if (!project) co_return std::unexpected(project.error());
  auto job = editor::commands::export_video_project_gif(std::move(*context), std::move(session_id),
                                                        std::move(operation_id), std::move(*project),
                                                        std::move(destination));
  co_return co_await on_blocking(std::move(blocking), std::move(job));
}

// Needs an operation id, which the two single exports treat as optional, and reports progress
// through a channel to the page.
asio::awaitable<CommandResult<ExportOutcome>> export_video_versions(AppStatePtr state, asio::any_io_executor blocking,
                                                                    S session_id, S operation_id,
                                                                    VideoEditProjectDocument document,
                                                                    Path destination, ProgressChannel on_progress) {
  auto context = export_context_of(state);
  if (!context) co_return std::unexpected(context.error());
  auto project = project_of(document);
  if (!project) co_return std::unexpected(project.error());
  // The channel is captured by copy so that the sink has its own and does not refer back to this
  // coroutine's parameter. Counts go out in the order completed, then total.
  editor::versions::ProgressSink progress = [on_progress](std::uint64_t completed, std::uint64_t total) {
    on_progress.send(completed, total);
  };
  auto job = editor::versions::export_video_versions(std::move(*context), std::move(session_id),
                                                     std::move(operation_id), std::move(*project),
                                                     std::move(destination), std::move(progress));
  co_return co_await on_blocking(std::move(blocking), std::move(job));
}

// Errors from the lookup and from the versions module reach the page unchanged; success carries no
// data.
CommandResult<Unit> cancel_video_versions(AppStatePtr state, S session_id, S operation_id) {
  auto editor = VELMORA_TRY(editor_of(*state));
  VELMORA_TRY_VOID(editor::versions::cancel_video_versions(*editor, session_id, operation_id));
  return Unit{};
}

// Shared body of share_video_project and render_video_project_copy. `how` selects between them,
// and `label` is the label of the calling window when sharing.
asio::awaitable<CommandResult<Unit>> hand_off(editor::commands::HandOff how, AppStatePtr state,
                                              asio::any_io_executor blocking, std::string label, S session_id,
                                              VideoEditProjectDocument document) {
  auto context = export_context_of(state);
  if (!context) co_return std::unexpected(context.error());
  auto project = project_of(document);
  if (!project) co_return std::unexpected(project.error());
  // Adapts the result: whatever hand_off_video_project yields on success is dropped for Unit, the
  // type on_blocking must return here. The lambda has no captures, so all it uses arrives as
  // parameters, which are stored in the coroutine's own frame and do not depend on the lambda
  // object.
  auto run = [](editor::commands::ExportContext context, editor::commands::HandOff how, std::string label,
                S session_id, editor::types::VideoEditProject project) -> asio::awaitable<CommandResult<Unit>> {
    auto done = co_await editor::commands::hand_off_video_project(std::move(context), how, std::move(label),
                                                                  std::move(session_id), std::move(project));
    if (!done) co_return std::unexpected(done.error());
    co_return Unit{};
  };
  auto job = run(std::move(*context), how, std::move(label), std::move(session_id), std::move(*project));
  co_return co_await on_blocking(std::move(blocking), std::move(job));
}

// The only command here that takes the calling window; its label is passed on with the request to
// share.
asio::awaitable<CommandResult<Unit>> share_video_project(CallingWindow window, AppStatePtr state,
                                                         asio::any_io_executor blocking, S session_id,
                                                         VideoEditProjectDocument document) {
  co_return co_await hand_off(editor::commands::HandOff::share, std::move(state), std::move(blocking),
                              std::move(window.label), std::move(session_id), std::move(document));
}

// Has no window parameter, so there is no label to hand over.
asio::awaitable<CommandResult<Unit>> render_video_project_copy(AppStatePtr state, asio::any_io_executor blocking,
                                                               S session_id, VideoEditProjectDocument document) {
  co_return co_await hand_off(editor::commands::HandOff::copy, std::move(state), std::move(blocking), std::string(),
                              std::move(session_id), std::move(document));
}

// The local time is read on each call, so a name is a suggestion for that moment and can differ
// the next time it is asked for.
CommandResult<S> default_video_export_name(AppStatePtr state) {
  return editor::commands::default_export_name(state->settings.get(), capture::session::local_now(), "mp4");
}

CommandResult<S> default_gif_export_name(AppStatePtr state) {
  return editor::commands::default_export_name(state->settings.get(), capture::session::local_now(), "gif");
}

// Binds each command name to how it runs, its function and the source of each parameter. The
// descriptors follow the function's parameter order: export_video_versions lists State, Blocking,
// SessionId, operationId, Project, destination and onProgress for its seven parameters.
// Neighbouring strings of one type could be swapped unnoticed, so check the names. Only
// save_video_project names a lane; loading relies on the editor's load lock instead. Entries are
// sorted by name.
constexpr CommandEntry kEntries[] = {
    command<"cancel_video_captions", Runs::sync, &cancel_video_captions, State, SessionId, Arg<"operationId", S>>(),
    command<"cancel_video_narration", Runs::sync, &cancel_video_narration, State, SessionId, Arg<"operationId", S>>(),
    command<"cancel_video_versions", Runs::sync, &cancel_video_versions, State, SessionId, Arg<"operationId", S>>(),
    command<"default_gif_export_name", Runs::blocking, &default_gif_export_name, State>(),
    command<"default_video_export_name", Runs::blocking, &default_video_export_name, State>(),
    command<"export_video_captions", Runs::async, &export_video_captions, State, Blocking, SessionId, Project,
            Arg<"destination", Path>>(),
    command<"export_video_project", Runs::async, &export_video_project, State, Blocking, SessionId,
            Opt<"operationId", S>, Project, Arg<"destination", Path>>(),
    command<"export_video_project_gif", Runs::async, &export_video_project_gif, State, Blocking, SessionId,
            Opt<"operationId", S>, Project, Arg<"destination", Path>>(),
    command<"export_video_versions", Runs::async, &export_video_versions, State, Blocking, SessionId,
            Arg<"operationId", S>, Project, Arg<"destination", Path>, Channel<"onProgress">>(),
    command<"generate_video_auto_focus", Runs::async, &generate_video_auto_focus, State, Blocking, SessionId, Project,
            Arg<"scale", double>, Arg<"followCursor", bool>>(),
    command<"generate_video_captions", Runs::async, &generate_video_captions, State, Blocking, SessionId,
            Arg<"operationId", S>, Project, Arg<"language", S>, Arg<"role", S>>(),
    command<"load_video_audio_waveform", Runs::async, &load_video_audio_waveform, State, Blocking, SessionId,
            Arg<"sampleCount", std::uint64_t>>(),
    command<"load_video_interaction_events", Runs::blocking, &load_video_interaction_events, State, SessionId>(),
    command<"load_video_project", Runs::async, &load_video_project, State, Blocking, SessionId>(),
    command<"prepare_video_narration", Runs::async, &prepare_video_narration, State, Blocking, SessionId,
            Arg<"operationId", S>, Project>(),
    command<"render_video_project_copy", Runs::async, &render_video_project_copy, State, Blocking, SessionId, Project>(),
    command<"save_video_project", Runs::blocking, &save_video_project, State, SessionId, Project>(lanes::video_project),
    command<"share_video_project", Runs::async, &share_video_project, Window, State, Blocking, SessionId, Project>(),
};

}  // namespace

// The table has static storage, so the span stays valid for the life of the program.
std::span<const CommandEntry> editor_commands() { return kEntries; }

}  // namespace velmora::commands
