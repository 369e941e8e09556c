#pragma once
// What every media job of the editor needs from the application: the editor
// service, the inspector a first load uses, the helper executable, and the
// application's running-jobs count. The jobs share the stored-project load
// and the wait for the export lock defined here.

#include "editor/commands/running_job.h"
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "core/async.h"
#include "editor/commands/video_editor_service.h"
#include "editor/helper/source_inspection.h"

namespace velmora::editor::commands {

struct EditorJobContext {
  VideoEditorService& service;
  helper::VideoSourceInspector& inspector;
  std::filesystem::path helper;               // the velmora-native executable
  std::atomic<std::uint64_t>& running_jobs;   // a restart or an update refuses while above zero
};

// The stored project of `session_id`, created on its first load, under the
// service's load lock: the same answer the load command gives. File work
// blocks: await it on the blocking pool.
asio::awaitable<std::expected<types::VideoEditProject, CommandError>> load_project(EditorJobContext& context,
                                                                                 std::string session_id);

// The export lock, or none when `cancel` turned true first or was already true
// once the lock was held.
asio::awaitable<std::optional<core::async::AsyncMutex::Guard>> export_lock_unless_cancelled(
    VideoEditorService& service, std::shared_ptr<core::async::CancellationSource> cancel);

}  // namespace velmora::editor::commands
