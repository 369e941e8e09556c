/*
 * Resumes a kept workflow, looks for recoverable recordings, works out which sessions are in use,
 * and passes recording changes to the application menu. The two spawning functions gather their
 * facts on an executor, then post to the main thread, where the resume decision is made or the
 * callback runs. The session set joins the provider's current session with the sources of open
 * history editors. These paths share the application state, which the spawned work holds by shared
 * pointer until it is done.
 */
#include "startup/startup_tasks.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>

#include "commands/app_state.h"
#include "history/commands.h"
#include "lifecycle/application_menu/application_menu.h"
#include "recording/types/snapshot.h"
#include "settings/permissions/permission_commands.h"
#include "shell/main_thread.h"

namespace velmora::startup {

capture::overlay::CaptureWorkflow capture_workflow(lifecycle::PendingWorkflow workflow) {
  switch (workflow) {
    case lifecycle::PendingWorkflow::screenshot: return capture::overlay::CaptureWorkflow::screenshot;
    case lifecycle::PendingWorkflow::text: return capture::overlay::CaptureWorkflow::text;
    case lifecycle::PendingWorkflow::recording: return capture::overlay::CaptureWorkflow::recording;
  }
  // Reached only by a value outside the enumerators above, which then counts as a screenshot.
  return capture::overlay::CaptureWorkflow::screenshot;
}

void resume_pending_workflow(lifecycle::PendingWorkflowStore& store, bool screen_permitted,
                             const ResumeActions& actions) {
  // Looking without taking keeps the workflow in the store when the permission turns out to be
  // missing.
  if (!store.peek()) return;
  if (!screen_permitted) {
    // An unset hook is skipped, because calling an empty std::function throws.
    if (actions.show_coordinator) actions.show_coordinator();
    return;
  }
  // Taken, not peeked: the coordinator must not offer it again afterwards.
  auto taken = store.take();
  // The result of take() is tested on its own, so a store emptied since the peek starts nothing.
  if (taken && actions.start_capture) actions.start_capture(capture_workflow(*taken));
}

void spawn_pending_workflow(std::shared_ptr<commands::AppState> state, asio::any_io_executor tasks,
                            asio::any_io_executor blocking, ResumeActions actions) {
  asio::co_spawn(
      tasks,
      [state, blocking = std::move(blocking), actions = std::move(actions)]() -> asio::awaitable<void> {
        auto status = co_await settings::permissions::screen_capture_status(state, blocking);
        // A failed status query counts as not permitted, so the workflow stays stored and the
        // coordinator is shown.
        const bool permitted = status && status->value == platform::types::PermissionStatus::granted;
        // The task gets its own copies, since the coroutine may have finished before the main
        // thread runs it.
        shell::main_thread::post(
            [state, permitted, actions] { resume_pending_workflow(state->pending_workflow, permitted, actions); });
      },
      asio::detached);
}

// A set, so a session named twice is kept once: recording "a" with editors on "a" and "b" gives
// "a" and "b".
std::set<std::string> sessions_in_use(const std::optional<std::string>& recording_session,
                                      const std::vector<std::string>& window_labels,
                                      const std::function<std::optional<std::string>(std::string_view id)>& source_of) {
  std::set<std::string> in_use;
  if (recording_session) in_use.insert(*recording_session);
  for (const std::string& label : window_labels) {
    if (!label.starts_with(history::commands::kEditorLabelPrefix)) continue;
    // The rest of the label after the prefix is the history item's id. The view points into
    // `label`, which outlives the lookup.
    std::string_view id = std::string_view(label).substr(history::commands::kEditorLabelPrefix.size());
    if (auto source = source_of(id)) in_use.insert(std::move(*source));
  }
  return in_use;
}

std::optional<std::string> current_recording_session(commands::AppState& state) {
  auto provider = state.recording_provider.installed();
  if (!provider) return std::nullopt;
  auto snapshot = provider->status();
  // Two layers: the outer test catches a failed status call, the inner one a provider without a
  // session. Both give none.
  if (!snapshot || !*snapshot) return std::nullopt;
  return (*snapshot)->session_id;
}

std::set<std::string> sessions_in_use(commands::AppState& state) {
  std::vector<std::string> labels;
  if (auto shell = state.desktop()) labels = shell->window_labels();
  auto library = state.history.get();
  // The lambda may hold `library` by reference because it is called only during this call.
  return sessions_in_use(current_recording_session(state), labels,
                         [&library](std::string_view id) -> std::optional<std::string> {
                           if (!library) return std::nullopt;
                           auto item = library->database().get(id);
                           if (!item) return std::nullopt;
                           return item->source_session_id;
                         });
}

void spawn_recovery_discovery(std::shared_ptr<commands::AppState> state, asio::any_io_executor blocking,
                              std::function<void()> show) {
  asio::post(blocking, [state = std::move(state), show = std::move(show)] {
    auto provider = state->recording_provider.installed();
    if (!provider) return;
    auto candidates = provider->recovery_candidates();
    // A failed query, a value that is not an array and an empty array all end here without showing
    // anything.
    if (!candidates || !candidates->is_array() || candidates->empty()) return;
    shell::main_thread::post(show);
  });
}

void follow_recording_state(commands::AppState& state, const std::string& event, const core::json::Json& payload) {
  if (event != "recording-state-changed") return;
  auto snapshot = recording::types::read_snapshot(payload, "");
  if (!snapshot) return;
  // The menu is told the negation: a settled phase means not recording, any other phase means
  // recording.
  lifecycle::application_menu::set_application_menu_recording_state(&state.application_menu,
                                                         !recording::types::is_settled(snapshot->phase));
}

}  // namespace velmora::startup
