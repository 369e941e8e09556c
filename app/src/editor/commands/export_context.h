#pragma once
// What an editor export needs of the application, gathered once per command
// by the bridge glue: the editor service with its stores, lock and registry,
// the helper runs, the job count that restarts read, the metrics, the history
// and the shell that events and shares go through. Tests build one over fakes.

#include "editor/commands/running_job.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bridge/metrics_service.h"
#include "editor/commands/video_editor_service.h"
#include "editor/helper/video_exporter.h"
#include "history/service.h"
#include "shell/desktop_shell.h"

namespace velmora::editor::commands {

struct ExportContext {
  std::shared_ptr<VideoEditorService> editor;
  std::shared_ptr<helper::VideoProjectExporter> exporter;
  std::shared_ptr<helper::VideoGifExporter> gif_exporter;
  std::atomic<std::uint64_t>* running_jobs = nullptr;  // never null in a built context
  bridge::MetricsService* metrics = nullptr;            // never null in a built context
  std::shared_ptr<history::service::HistoryService> history;  // null: every record fails
  std::shared_ptr<shell::DesktopShell> shell;                 // null: no events, no shares
};

// "history-updated" or "history-write-failed" to every window.
void emit_history_outcome(const ExportContext& context, bool recorded);

}  // namespace velmora::editor::commands
