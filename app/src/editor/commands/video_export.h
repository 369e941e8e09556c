#pragma once
// Bringing a project's render up to date and handing it out: the MP4 export to
// a destination the user chose, the share picker and the clipboard copy.
//
// Every render is a session-private MP4 in the session's `exports` folder,
// described by `last-render.json`; a project whose saved revision matches that
// record is not rendered again. Renders and exports hold the editor's export
// lock for their whole run, so one runs at a time in the application, and
// count in the running jobs that restarts refuse on.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <asio/awaitable.hpp>

#include "bridge/answers.h"
#include "editor/commands/export_context.h"
#include "editor/commands/export_errors.h"
#include "editor/session/render_record.h"

namespace velmora::editor::commands {

using ExportOutcome = velmora::bridge::ExportOutcome;

// The registration of a cancellable export, or none for one without an
// operation id, and the signal the export watches.
struct ExportRegistration {
  std::optional<Registration> registration;
  helper::CancelSignal cancel;
};

// Both ids must be UUIDs (else the export failure); the registry may refuse.
std::expected<ExportRegistration, CommandError> register_export(MediaPreparations& registry,
                                                                const std::string& session_id,
                                                                const std::optional<std::string>& operation_id);

// Saves the project, then reuses the last render of its revision or renders it
// anew. The answer is the render's record, as stored in `last-render.json`.
// Hold the export lock around it.
asio::awaitable<std::expected<session::VideoEditRender, CommandError>> render_video_project_with(
    const ExportContext& context, std::string session_id, types::VideoEditProject project,
    helper::CancelSignal cancel);

// The same, uncancellable, taking the export lock and counting as a job.
asio::awaitable<std::expected<session::VideoEditRender, CommandError>> render_project(
    const ExportContext& context, std::string session_id, types::VideoEditProject project);

// Waits for the export lock or a cancel, whichever comes first: none when the
// cancel came first or was already set once the lock was held.
asio::awaitable<std::optional<core::async::AsyncMutex::Guard>> lock_unless_cancelled(
    const ExportContext& context, const helper::CancelSignal& cancel);

asio::awaitable<std::expected<ExportOutcome, CommandError>> export_video_project(
    ExportContext context, std::string session_id, std::optional<std::string> operation_id,
    types::VideoEditProject project, std::filesystem::path destination);

enum class HandOff { share, copy };

// Renders when needed, then shows the share picker for the render (over the
// window `label`) or puts it on the clipboard as a file.
asio::awaitable<std::expected<void, CommandError>> hand_off_video_project(ExportContext context, HandOff how,
                                                                          std::string label, std::string session_id,
                                                                          types::VideoEditProject project);

// One `editorExport` metric: the duration, and with `media_ms` the throughput.
void record_export_metric(const ExportContext& context, std::chrono::steady_clock::time_point started,
                          std::optional<std::uint64_t> media_ms);

// The folder of the project's source and its `edit-project.json`; none when the
// source path has no folder.
std::optional<std::filesystem::path> project_document_path(const types::VideoEditProject& project);

}  // namespace velmora::editor::commands
