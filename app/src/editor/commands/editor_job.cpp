/*
 * Provides the two lock-guarded steps that editor jobs share: loading the stored project and
 * waiting for the export lock.
 */
#include "editor/commands/editor_job.h"

#include <asio/experimental/awaitable_operators.hpp>

#include "editor/commands/project_load.h"

namespace velmora::editor::commands {

asio::awaitable<std::expected<types::VideoEditProject, CommandError>> load_project(EditorJobContext& context,
                                                                                 std::string session_id) {
  // The guard lives until the coroutine ends, so the load lock is held through the whole load and
  // two first loads cannot both create the project.
  auto guard = co_await context.service.load_lock()->lock();
  if (!guard) co_return std::unexpected(velmora::bridge::not_available_yet());
  co_return co_await load_video_project_with(context.inspector, context.service.recordings(),
                                             context.service.edit_store(), std::move(session_id));
}

asio::awaitable<std::optional<core::async::AsyncMutex::Guard>> export_lock_unless_cancelled(
    VideoEditorService& service, std::shared_ptr<core::async::CancellationSource> cancel) {
  using namespace asio::experimental::awaitable_operators;
  auto lock = service.export_lock();
  // The `||` operator resumes when either wait finishes and cancels the other. Index 0 means the
  // lock was obtained.
  auto raced = co_await (lock->lock() || cancel->wait());
  if (raced.index() != 0) co_return std::nullopt;
  auto guard = std::move(std::get<0>(raced));
  // Cancellation can arrive just as the lock is granted, so it is checked again. Returning none
  // here destroys the guard and frees the lock.
  if (!guard || cancel->cancelled()) co_return std::nullopt;
  co_return std::move(guard);
}

}  // namespace velmora::editor::commands
