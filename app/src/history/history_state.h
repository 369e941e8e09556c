#pragma once
// The history's part of the application's state (bridge/bridge_state.h): the
// library, the screenshot edits reopened from it and its thumbnail runs.

#include <expected>
#include <memory>
#include <string_view>

#include "bridge/command_error.h"
#include "capture/capture_state.h"
#include "history/edit_sessions.h"
#include "history/library.h"
#include "history/thumbnail_provider.h"

namespace velmora::history {

struct HistoryState : capture::CaptureState {
  library::HistoryLibrary history;
  HistoryScreenshotEditSessions history_screenshot_edits;
  thumbnail::ThumbnailRuns thumbnail_runs;

  // Focuses the open quick editor of the recording `session_id`: true when one
  // took the focus. The recording area above answers it; below it there is none.
  virtual std::expected<bool, bridge::CommandError> focus_recording_editor(std::string_view session_id) const {
    (void)session_id;
    return false;
  }
};

using HistoryStatePtr = std::shared_ptr<HistoryState>;

}  // namespace velmora::history
