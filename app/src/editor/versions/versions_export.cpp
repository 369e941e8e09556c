/*
 * Runs the export of a project's output versions as one job. export_video_versions checks the ids
 * and the version count, registers the job under both ids, and calls render_all while it holds the
 * editor lock. render_all makes one render at a time in the export store, checks it, copies it
 * into the staging folder, and hands the finished folder over last. Its result has three states:
 * an error, an empty optional for a cancel, or the list of files, and only the list leads to
 * history records. cancel_video_versions finds the job by the same pair of ids.
 */
#include "editor/versions/versions_export.h"

#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "core/path_components.h"
#include "core/uuid.h"
#include "editor/commands/edited_duration.h"
#include "editor/commands/render_copy.h"
#include "editor/commands/stored_project_check.h"
#include "editor/versions/staging_folder.h"
#include "editor/versions/version_file_name.h"

namespace velmora::editor::versions {

namespace {

using commands::edit_export_error;

// The exported files, for the history once the folder is in place; the end
// of the job without them is a cancel.
using Exported = std::vector<helper::ExportPayload>;
using LockedRun = std::expected<std::optional<Exported>, CommandError>;

asio::awaitable<LockedRun> render_all(const commands::ExportContext& context, std::string session_id,
                                      types::VideoEditProject project, std::filesystem::path destination,
                                      helper::CancelSignal cancel, const ProgressSink& progress) {
  const commands::VideoEditorService& editor = *context.editor;
  // The stored project is compared while the caller holds the lock and before a folder or render
  // exists, so a refusal here has nothing to clear up.
  if (auto valid = commands::blocking::validate_against_stored(editor, session_id, project); !valid)
    co_return std::unexpected(valid.error());
  if (!project.output_versions) co_return std::unexpected(edit_export_error());
  const std::vector<types::VideoOutputVersion> versions = *project.output_versions;
  auto staging = staging_directory(destination, editor.private_folders());
  if (!staging) co_return std::unexpected(staging.error());

  const std::uint64_t total = versions.size();
  progress(0, total);
  Exported exported;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    if (cancel->cancelled()) co_return std::optional<Exported>{};
    const types::VideoOutputVersion& version = versions[i];
    // The loop changes its own copy of the project. The exporter and the duration check both
    // receive it with this version as the active one.
    project.active_output_id = version.id;
    auto allocated = editor.edit_store().allocate_export(session_id);
    if (!allocated) co_return std::unexpected(commands::map_editor_session_error(allocated.error()));
    // Scoped to one pass of the loop, so the render is removed on each way out, early returns
    // included, and a long job keeps no more than one of its renders at a time.
    OutputFile render(std::move(*allocated));
    auto rendered = co_await context.exporter->export_project_cancellable(session_id, project, render.path(), cancel);
    // Tested before the render's result, so a render that ended because of the cancel is answered
    // as a cancel and not as an error.
    if (cancel->cancelled()) co_return std::optional<Exported>{};
    if (!rendered || !render_matches_version(*rendered, render.path(), project, version))
      co_return std::unexpected(edit_export_error());
    // The position keeps two versions of the same name apart: two called "Intro" at the start of
    // the list become "01-Intro.mp4" and "02-Intro.mp4".
    const std::string name = version_file_name(i + 1, version.name);
    if (auto copied = commands::blocking::copy_render_atomically(render.path(), staging->path() / name); !copied)
      co_return std::unexpected(edit_export_error());
    helper::ExportPayload file = std::move(*rendered);
    // The history needs the final path, not the staging one. The path becomes valid when
    // finish_folder succeeds, and the list is returned only then.
    file.output_path = (destination / name).string();
    exported.push_back(std::move(file));
    progress(i + 1, total);
  }
  // The last point at which a cancel counts. Once the folder is in place the job ends as complete,
  // even if the signal comes a moment later.
  if (cancel->cancelled()) co_return std::optional<Exported>{};
  if (auto finished = finish_folder(std::move(*staging), destination); !finished)
    co_return std::unexpected(finished.error());
  co_return std::move(exported);
}

}  // namespace

OutputFile::~OutputFile() {
  // The error_code form does not throw, which a destructor relies on, and a file that is already
  // gone is not an error to it.
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

bool render_matches_version(const helper::ExportPayload& payload, const std::filesystem::path& allocated,
                            const types::VideoEditProject& project, const types::VideoOutputVersion& version) {
  const auto expected = commands::edited_duration_ms(project);
  if (!expected) return false;
  // The values are unsigned, so the smaller is taken from the larger to avoid wrapping. With 5000
  // expected, 4950 is 50 apart and passes, while 5101 is 101 apart and is refused.
  const std::uint64_t apart =
      payload.duration_ms > *expected ? payload.duration_ms - *expected : *expected - payload.duration_ms;
  if (apart > kDurationToleranceMs || !core::same_path(payload.output_path, allocated.native())) return false;
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at the allocated path fails the regular-file
  // test.
  if (::lstat(allocated.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || payload.size_bytes == 0 ||
      static_cast<std::uint64_t>(st.st_size) != payload.size_bytes)
    return false;
  return payload.width_pixels == version.canvas.width_pixels && payload.height_pixels == version.canvas.height_pixels;
}

asio::awaitable<std::expected<ExportOutcome, CommandError>> export_video_versions(
    commands::ExportContext context, std::string session_id, std::string operation_id,
    types::VideoEditProject project, std::filesystem::path destination, ProgressSink progress) {
  // Resolved before the project is moved into render_all, because the history records at the end
  // still need it; the cover frame is read early for the same reason.
  const auto document = commands::project_document_path(project);
  if (!document) co_return std::unexpected(edit_export_error());
  const std::size_t count = project.output_versions ? project.output_versions->size() : 0;
  if (!core::Uuid::parse(session_id) || !core::Uuid::parse(operation_id) || count < kMinVersions ||
      count > kMaxVersions)
    co_return std::unexpected(edit_export_error());
  // Registered before the wait for the lock, so a job that is still queued can be cancelled too.
  auto registered = commands::register_export(context.editor->export_jobs(), session_id, operation_id);
  if (!registered) co_return std::unexpected(registered.error());

  const std::optional<std::uint64_t> cover_frame_ms = project.cover_frame_ms;
  // Starts as a success holding an empty optional, which means cancelled. When no lock is obtained
  // it stays that way, and the job is answered as a cancel.
  LockedRun ran;
  {
    commands::RunningJob job(*context.running_jobs);
    auto guard = co_await commands::lock_unless_cancelled(context, registered->cancel);
    if (guard)
      ran = co_await render_all(context, session_id, std::move(project), destination, registered->cancel, progress);
  }  // the lock first, then the job count
  registered->registration.reset();

  if (!ran) co_return std::unexpected(ran.error());
  if (!*ran) co_return ExportOutcome{ExportOutcome::cancelled};
  bool all_recorded = true;
  for (const helper::ExportPayload& file : **ran) {
    // Each file gets its attempt, since this value is worked out before it is joined to
    // all_recorded. A missing history or a failed record changes the emitted outcome, not the
    // result of the export.
    const bool recorded =
        context.history && context.history
                               ->record_video_export(file.output_path, file.duration_ms, file.width_pixels,
                                                     file.height_pixels, session_id, document->string(),
                                                     cover_frame_ms)
                               .has_value();
    all_recorded = all_recorded && recorded;
  }
  commands::emit_history_outcome(context, all_recorded);
  co_return ExportOutcome{ExportOutcome::complete};
}

std::expected<void, CommandError> cancel_video_versions(commands::VideoEditorService& editor,
                                                        const std::string& session_id,
                                                        const std::string& operation_id) {
  if (!core::Uuid::parse(session_id) || !core::Uuid::parse(operation_id)) return std::unexpected(edit_export_error());
  return editor.export_jobs().cancel(commands::PreparationKey{session_id, operation_id});
}

}  // namespace velmora::editor::versions
