/*
 * Turns a rendered screenshot into a history item and starts a drag of that item's file. The
 * checks of origin, session, archive state and image come first, then the project is prepared, the
 * image written, the item archived and the drag begun. Each step returns its error at once, so the
 * rendered file is not written until all the earlier ones have passed.
 */
#include "commands/drag_screenshot_result.h"

#include "capture/session/atomic_write.h"
#include "capture/session/completion_store.h"
#include "capture/session/image_checks.h"
#include "capture/session/session_error.h"
#include "commands/app_state.h"
#include "history/commands.h"
#include "results/delivery/project_preparation.h"

namespace velmora::commands {

using shell::current_application::DragResult;

namespace {

CommandError output_failed(std::string message) {
  return CommandError(PublicErrorCode::output_failed, std::move(message), true);
}

// A missing project stays missing, so the screenshot is archived without one.
std::optional<history::service::ProjectInput> project_input(
    const std::optional<capture::session::PreparedScreenshotProject>& project) {
  if (!project) return std::nullopt;
  return history::service::ProjectInput{project->source_path.string(), project->project_json};
}

}  // namespace

asio::awaitable<DragResult> drag_screenshot_result(CallingWindow window, AppStatePtr state, std::string session_id,
                                                   ImageBytes png, std::optional<ScreenshotProjectInput> project,
                                                   shell::current_application::ApplicationDragOrigin origin) {
  // Tested before the session is looked up or marked, so an unusable origin changes nothing.
  if (!shell::current_application::is_usable(origin)) co_return std::unexpected(output_failed("The drag origin is invalid."));
  auto paths = state->sessions.get_for_caller(session_id, window.label);
  if (!paths) co_return std::unexpected(capture::session::to_command_error(paths.error()));
  // Held for the whole drag: no other output of the session meanwhile.
  auto mark = capture::session::InProgressMark::begin(state->screenshot_completions, session_id);
  if (!mark) co_return std::unexpected(mark.error());
  if (auto settled = state->screenshot_completions.require_archive_settled(session_id); !settled)
    co_return std::unexpected(settled.error());
  if (auto valid = capture::session::validate_image_bytes(png.bytes, false); !valid) co_return std::unexpected(valid.error());
  auto size = capture::session::image_dimensions(png.bytes, false);
  if (!size) co_return std::unexpected(output_failed("The rendered screenshot dimensions are invalid."));

  // These are views into project, which lives in the coroutine's frame until the end, so nothing
  // is copied. Without a project both stay empty; a project without source bytes sets only the
  // text.
  std::optional<std::string_view> project_text;
  std::optional<std::string_view> source_bytes;
  if (project) {
    project_text = project->project_json;
    if (project->source_bytes) source_bytes = project->source_bytes->bytes;
  }
  auto prepared = results::delivery::blocking::prepare_screenshot_project(*paths, results::delivery::RequiredFormat::png,
                                                                        project_text, source_bytes);
  if (!prepared) co_return std::unexpected(prepared.error());
  // Must come before archiving, which is given this path and not the bytes.
  if (auto written = capture::session::blocking::atomic_write(paths->rendered, png.bytes); !written)
    co_return std::unexpected(written.error());

  auto library = state->history.get();
  if (!library) {
    co_return std::unexpected(CommandError(PublicErrorCode::internal, "Local history is temporarily unavailable.", true));
  }
  auto item = library->archive_screenshot(paths->rendered.string(), history::types::HistoryMimeType::png, size->first,
                                          size->second, project_input(*prepared));
  if (!item) co_return std::unexpected(history::commands::from_service_error(item.error()));
  // Sent before the drag, because the item is already in the history and stays there even if the
  // drag then fails.
  state->emit_history_updated();
  // The dragged file is the history item's media path, not the session's rendered file.
  co_return co_await shell::current_application::drag_file(state->desktop(), window.label, item->media_path, origin);
}

}  // namespace velmora::commands
