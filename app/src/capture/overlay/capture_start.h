#pragma once
// The start of a capture: freeze the displays through the helper (screenshots,
// text captures, and recordings over a desktop without compositing), record the
// frozen frames, prepare the live capture session, open one overlay per display
// (the pre-warmed one where it fits) and present them together once every page
// is ready. Also the coordinator notices of starts that no page asked for.

#include <asio/awaitable.hpp>

#include "capture/overlay/capture_overlays.h"

namespace velmora::capture::overlay {

// Who asked: a page gets the failure back; anyone else gets a coordinator notice.
enum class StartCaller { page, no_page };

asio::awaitable<CaptureResult<>> begin_capture_impl(AppStatePtr state, CaptureWorkflow workflow, bool repeat,
                                                    StartCaller caller = StartCaller::page);

// For shortcuts, the tray, automation links and resumed workflows: destroys the
// coordinator, starts the capture as a task and turns its failure into a
// coordinator notice. Returns at once.
void spawn_capture_request(const AppStatePtr& state, CaptureWorkflow workflow, bool repeat);

// Stores a captureFailed notice, shows the coordinator and tells it.
asio::awaitable<void> publish_capture_failure(AppStatePtr state, CaptureWorkflow workflow, CommandError error);
void notify_coordinator(commands::AppState& state);

// The commands.
asio::awaitable<CaptureResult<Unit>> begin_capture(AppStatePtr state);
asio::awaitable<CaptureResult<Unit>> begin_recording(AppStatePtr state);
asio::awaitable<CaptureResult<Unit>> begin_text_capture(bridge::CallingWindow caller, AppStatePtr state);

}  // namespace velmora::capture::overlay
