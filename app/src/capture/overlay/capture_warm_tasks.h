#pragma once
// The start-up warm-ups of captures: the pre-warmed overlay window for the main
// display (and the capture worker started beside it), its retirement after
// 300 s without use, the text-recognition warm-up, and the two commands of the
// pre-warmed page.

#include <string>

#include <asio/awaitable.hpp>

#include "capture/overlay/capture_overlays.h"

namespace velmora::capture::overlay {

inline constexpr std::string_view kPrewarmRoute = "index.html?view=capture&prewarm=1";

// Each starts its task and returns; all of them end silently on any failure.
void schedule_capture_warm(const AppStatePtr& state);
void schedule_capture_warm_retirement(const AppStatePtr& state, std::string label);
void schedule_ocr_warm(const AppStatePtr& state);

// The body of one pre-warm run after its delay (exposed for tests).
asio::awaitable<void> run_capture_warm(AppStatePtr state);

// Whether a recording is under way: any phase but idle, completed and failed.
bool recording_in_progress(commands::AppState& state);

asio::awaitable<CaptureResult<std::string>> capture_warm_ready(bridge::CallingWindow caller, AppStatePtr state);
CaptureResult<Unit> capture_warm_bound(bridge::CallingWindow caller, AppStatePtr state);

}  // namespace velmora::capture::overlay
