#pragma once
// The hit test as a job on the tree's thread, for the hit-test worker, which
// blocks until the answer comes: each message of a hit test is capped at 40 ms,
// so a hanging application holds the worker only briefly, and samples offered
// meanwhile are dropped rather than queued.

#include <optional>

#include "capture/accessibility/tree.h"
#include "capture/display_tracker/tracker_pass.h"

namespace velmora::capture::accessibility::blocking {

std::optional<platform::types::UiElementInfo> hit_test(
    TreeRunner& runner, const capture::display_tracker::AccessibilityHitTestRequest& request);

}  // namespace velmora::capture::accessibility::blocking
