#pragma once
// The capture context a listing answers: the source's content, less the
// windows of excluded applications and the windows no capture may take.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "screenshot/screen_content_source.h"

namespace velmora::native::screenshot {

struct ContentSnapshot {
  models::CaptureContextPayload payload;
  std::map<std::string, models::DisplayInfo> displays_by_id;
  std::map<std::string, models::WindowInfo> windows_by_id;
};

class ContentService {
 public:
  ContentService(std::shared_ptr<const ScreenContentSource> source, std::set<std::string> excluded_application_ids = {},
                 std::set<std::int32_t> excluded_process_ids = {});

  bool should_exclude(const std::string& application_id, std::int32_t process_id) const;
  protocol::NativeResult<ContentSnapshot> load() const;
  // The snapshot's displays without its windows, for a capture that takes none.
  protocol::NativeResult<ContentSnapshot> load_displays() const;

  // The same source, excluding only the given process.
  ContentService excluding_only_process(std::int32_t process_id) const;

 private:
  ContentSnapshot snapshot_of(ScreenListing listing) const;

  std::shared_ptr<const ScreenContentSource> source_;
  std::set<std::string> excluded_application_ids_;
  std::set<std::int32_t> excluded_process_ids_;
};

}  // namespace velmora::native::screenshot
