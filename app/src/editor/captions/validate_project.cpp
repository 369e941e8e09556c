/*
 * Accepts a project only if it passes the limits check, its stored counterpart loads, and the two
 * match. The limits come first, so an oversized or malformed request is refused before the stored
 * project is loaded.
 */
#include "editor/captions/validate_project.h"

namespace velmora::editor::captions {

asio::awaitable<std::expected<void, commands::CommandError>> validate_project(commands::EditorJobContext& context,
                                                                            std::string session_id,
                                                                            const types::VideoEditProject& project) {
  if (!commands::within_checked_limits(session_id, project))
    co_return std::unexpected(commands::invalid_editing_source());
  auto stored = co_await commands::load_project(context, session_id);
  if (!stored) co_return std::unexpected(stored.error());
  co_return commands::matches_stored(*stored, session_id, project);
}

}  // namespace velmora::editor::captions
