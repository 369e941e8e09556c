/*
 * Turns a raw listing into the snapshot that captures are checked against. Both load functions
 * differ only in what they ask of the source and share snapshot_of(), so the same filters apply to
 * either. A failed read returns before a snapshot exists.
 */
#include "screenshot/content_service.h"

#include "core/try.h"
#include "models/capture_geometry.h"

namespace velmora::native::screenshot {

ContentService::ContentService(std::shared_ptr<const ScreenContentSource> source,
                               std::set<std::string> excluded_application_ids,
                               std::set<std::int32_t> excluded_process_ids)
    : source_(std::move(source)),
      excluded_application_ids_(std::move(excluded_application_ids)),
      excluded_process_ids_(std::move(excluded_process_ids)) {}

bool ContentService::should_exclude(const std::string& application_id, std::int32_t process_id) const {
  // One match is enough, by application or by process.
  return excluded_application_ids_.contains(application_id) || excluded_process_ids_.contains(process_id);
}

ContentService ContentService::excluding_only_process(std::int32_t process_id) const {
  // Shares the source but starts with an empty application set, so this service's own exclusions
  // do not carry over.
  return ContentService(source_, {}, {process_id});
}

protocol::NativeResult<ContentSnapshot> ContentService::load() const {
  ScreenListing listing = VELMORA_TRY(source_->read());
  return snapshot_of(std::move(listing));
}

protocol::NativeResult<ContentSnapshot> ContentService::load_displays() const {
  ScreenListing listing = VELMORA_TRY(source_->read_displays());
  return snapshot_of(std::move(listing));
}

ContentSnapshot ContentService::snapshot_of(ScreenListing listing) const {
  ContentSnapshot snapshot;
  snapshot.payload.permission = models::PermissionStatus::granted;
  snapshot.payload.displays = listing.displays;
  // With a duplicate id the map keeps the first display, while the payload list keeps both.
  for (const models::DisplayInfo& d : listing.displays) snapshot.displays_by_id.emplace(d.id, d);
  for (ListedWindow& w : listing.windows) {
    if (!models::is_eligible_window(w.info.layer, w.info.frame_points)) continue;
    if (should_exclude(w.application_id, w.info.owner_pid)) continue;
    // The map takes a copy, so this must stay ahead of the move below, which empties the entry.
    snapshot.windows_by_id.emplace(w.info.id, w.info);
    snapshot.payload.windows.push_back(std::move(w.info));
  }
  snapshot.payload.ui_elements = std::move(listing.ui_elements);
  return snapshot;
}

}  // namespace velmora::native::screenshot
