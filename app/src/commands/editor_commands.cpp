// Commands of the video editor: projects, timeline data, captions, narration
// and exports.

#include <filesystem>

#include "commands/answers.h"
#include "commands/catalogs.h"
#include "commands/module_documents.h"

namespace velmora::commands {

namespace {

using Json = core::json::Json;
using Path = std::filesystem::path;
using S = std::string;
using SessionId = Arg<"sessionId", S>;
using Project = Arg<"project", VideoEditProjectDocument>;

constexpr CommandEntry kEntries[] = {
    command<"cancel_video_captions", Runs::sync, pending<Unit>, State, SessionId, Arg<"operationId", S>>(),
    command<"cancel_video_narration", Runs::sync, pending<Unit>, State, SessionId, Arg<"operationId", S>>(),
    command<"cancel_video_versions", Runs::sync, pending<Unit>, State, SessionId, Arg<"operationId", S>>(),
    command<"default_gif_export_name", Runs::sync, pending<S>, State>(),
    command<"default_video_export_name", Runs::sync, pending<S>, State>(),
    command<"export_video_captions", Runs::async, pending<Unit>, State, SessionId, Project, Arg<"destination", Path>>(),
    command<"export_video_project", Runs::async, pending<ExportOutcome>, App, State, SessionId, Opt<"operationId", S>, Project,
            Arg<"destination", Path>>(),
    command<"export_video_project_gif", Runs::async, pending<ExportOutcome>, App, State, SessionId, Opt<"operationId", S>,
            Project, Arg<"destination", Path>>(),
    command<"export_video_versions", Runs::async, pending<ExportOutcome>, App, State, SessionId, Arg<"operationId", S>, Project,
            Arg<"destination", Path>, Channel<"onProgress">>(),
    command<"generate_video_auto_focus", Runs::async, pending<Json>, State, SessionId, Project, Arg<"scale", double>,
            Arg<"followCursor", bool>>(),
    command<"generate_video_captions", Runs::async, pending<Json>, State, SessionId, Arg<"operationId", S>, Project,
            Arg<"language", S>, Arg<"role", S>>(),
    command<"load_video_audio_waveform", Runs::async, pending<Json>, State, SessionId,
            Arg<"sampleCount", std::uint64_t>>(),
    command<"load_video_interaction_events", Runs::sync_offloaded, pending<Json>, State, SessionId>(),
    command<"load_video_project", Runs::async, pending<Json>, State, SessionId>(),
    command<"prepare_video_narration", Runs::async, pending<S>, State, SessionId, Arg<"operationId", S>, Project>(),
    command<"render_video_project_copy", Runs::async, pending<Unit>, App, State, SessionId, Project>(),
    command<"save_video_project", Runs::sync_offloaded, pending<Json>, State, SessionId, Project>(),
    command<"share_video_project", Runs::async, pending<Unit>, App, State, SessionId, Project>(),
};

}  // namespace

std::span<const CommandEntry> editor_commands() { return kEntries; }

}  // namespace velmora::commands
