/*
 * Writes a preparation as a JSON object; a null project still gets its key.
 */
#include "history/edit_sessions.h"

namespace velmora::history {

core::json::Json HistoryScreenshotEditPreparation::to_json() const {
  core::json::Json out = core::json::Json::object();
  out["image"] = image.to_json();
  out["project"] = project;
  return out;
}

}  // namespace velmora::history
