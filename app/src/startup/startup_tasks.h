#pragma once
// The start-up tasks that run after the setup hook has built the state: the
// resume of a workflow kept across a permission restart, the recovery
// discovery, the sessions start-up maintenance must leave alone, and the
// application menu following the recording state. The decisions are plain
// functions over small hooks; `spawn_*` put them on the right threads.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>

#include "capture/overlay/capture_labels.h"
#include "core/json.h"
#include "lifecycle/pending_workflow.h"

namespace velmora::commands {
struct AppState;
}

namespace velmora::startup {

capture::overlay::CaptureWorkflow capture_workflow(lifecycle::PendingWorkflow workflow);

// Both run on the main thread.
struct ResumeActions {
  std::function<void(capture::overlay::CaptureWorkflow)> start_capture;
  std::function<void()> show_coordinator;
};

// With screen capture permitted the workflow leaves the store and starts;
// otherwise it stays for the coordinator (command `pending_workflow`), which
// is shown. Nothing pending: nothing happens.
void resume_pending_workflow(lifecycle::PendingWorkflowStore& store, bool screen_permitted,
                             const ResumeActions& actions);

// Asks for the screen permission on `tasks` (its probe on `blocking`), then
// decides on the main thread.
void spawn_pending_workflow(std::shared_ptr<commands::AppState> state, asio::any_io_executor tasks,
                            asio::any_io_executor blocking, ResumeActions actions);

// The recording session of the provider (any phase), then the source session
// of every open history editor whose item names one.
std::set<std::string> sessions_in_use(const std::optional<std::string>& recording_session,
                                      const std::vector<std::string>& window_labels,
                                      const std::function<std::optional<std::string>(std::string_view id)>& source_of);
// The same, read from the state: any thread.
std::set<std::string> sessions_in_use(commands::AppState& state);
// The recording provider's current session, none without one.
std::optional<std::string> current_recording_session(commands::AppState& state);

// On `blocking`: when interrupted sessions can be recovered, `show` runs on the
// main thread. A failed discovery shows nothing.
void spawn_recovery_discovery(std::shared_ptr<commands::AppState> state, asio::any_io_executor blocking,
                              std::function<void()> show);

// The `recording-state-changed` listener of the application menu: a payload
// that is no snapshot changes nothing.
void follow_recording_state(commands::AppState& state, const std::string& event, const core::json::Json& payload);

}  // namespace velmora::startup
