#pragma once
// The screenshot sessions behind open history editor windows, by canonical
// history id: what the window's page was handed, so a reload gets the same
// session back while its folder still holds the source.
//
// Threads: any. A preparation holds the lock for its whole run (file reads and
// writes included), so concurrent preparations and the window-destroyed
// clean-up are serialised.

#include <map>
#include <string>

#include "core/json.h"
#include "core/poisonable_mutex.h"
#include "history/captured_image_result.h"

namespace velmora::history {

struct HistoryScreenshotEditPreparation {
  history::captured_image_result::CapturedImageResult image;
  core::json::Json project;  // the stored edit project, or null

  core::json::Json to_json() const;
};

class HistoryScreenshotEditSessions {
 public:
  template <class F>
  auto with_lock(F&& use) {
    return sessions_.with_lock(std::forward<F>(use));
  }

 private:
  core::PoisonableMutex<std::map<std::string, HistoryScreenshotEditPreparation>> sessions_{{}};
};

}  // namespace velmora::history
