#include "capture/accessibility/hit_test_job.h"

#include <future>

#include "capture/accessibility/accessibility.h"

namespace velmora::capture::accessibility::blocking {

std::optional<platform::types::UiElementInfo> hit_test(
    TreeRunner& runner, const capture::display_tracker::AccessibilityHitTestRequest& request) {
  auto answer = std::make_shared<std::promise<std::optional<platform::types::UiElementInfo>>>();
  auto future = answer->get_future();
  // A job the runner drops unrun breaks the promise, which ends the wait too.
  // The job is the promise's only owner.
  auto job = [answer = std::move(answer), request](Tree& tree) { answer->set_value(hit_test_element(tree, request)); };
  if (!runner.post(std::move(job))) return std::nullopt;
  try {
    return future.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

}  // namespace velmora::capture::accessibility::blocking
