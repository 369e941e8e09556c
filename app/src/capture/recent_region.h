#pragma once
// The last region the user captured, with the display it was on, kept in memory
// and in `recent-region.json` in the configuration folder, so that repeating the
// last region can offer the same rectangle again. One region for the whole
// application; each recorded region replaces the previous one.
//
// Thread ownership: any thread. `region_mutex_` guards only the value in memory;
// `write_mutex_` serialises the file writes, which share one temporary name, so
// two overlapping recordings can never interleave into a torn file. The write
// lock is always taken first. Recording blocks (file writes and fsync): call it
// from the blocking pool.

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/types.h"

namespace velmora::capture::recent_region {

using platform::types::CaptureContextPayload;
using platform::types::CaptureRequest;
using platform::types::DisplayInfo;
using platform::types::Rect;

inline constexpr double kEdgeTolerance = 0.000001;

struct RecentRegion {
  std::uint32_t schema_version = 1;
  DisplayInfo display;
  Rect rect_points;

  // Exactly the three keys; any other key, a repeated key or another schema
  // version makes the document unreadable.
  static core::json::Result<RecentRegion> from_json(const core::json::Json& value, std::string_view path);
  core::json::Json to_json() const;
  bool operator==(const RecentRegion&) const = default;
};

// A finite region of positive size inside its display's frame (with the edge
// tolerance), on a display with a positive scale.
bool is_valid(const RecentRegion& region);

enum class RecentRegionError { StateUnavailable, Filesystem, Encoding };
const char* message(RecentRegionError error);

// Why there is nothing to repeat, in the order resolve checks them.
enum class RepeatIssue { missing, display_disconnected, display_changed, region_invalid };
std::string_view word(RepeatIssue issue);

using Resolved = std::variant<CaptureRequest, RepeatIssue>;

class RecentRegionStore {
 public:
  // An empty store with no file; every recording fails with Filesystem. Start-up
  // replaces it with a loaded one.
  RecentRegionStore() = default;
  // Set-up only: moving while another thread uses either store is not allowed.
  RecentRegionStore(RecentRegionStore&& other) noexcept;
  RecentRegionStore& operator=(RecentRegionStore&& other) noexcept;

  // Creates the parent folder as needed. A missing, unreadable-as-a-document or
  // invalid file gives an empty store and is left alone; only a folder or read
  // failure is an error. Blocking.
  static std::expected<RecentRegionStore, RecentRegionError> load(std::filesystem::path path);

  // Records a region request on that display; other kinds, another display or an
  // invalid region record nothing and succeed. Blocking.
  std::expected<void, RecentRegionError> record_for_display(const CaptureRequest& request,
                                                            const DisplayInfo& display);
  // record_for_display with the request's display from the context; nothing when
  // it is not listed. Blocking.
  std::expected<void, RecentRegionError> record(const CaptureRequest& request, const CaptureContextPayload& context);

  std::expected<Resolved, RecentRegionError> resolve(const CaptureContextPayload& context) const;

  std::optional<RecentRegion> current() const;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::mutex write_mutex_;  // held around encoding, the file steps and the swap
  mutable std::mutex region_mutex_;
  std::optional<RecentRegion> region_;  // guarded by region_mutex_
};

}  // namespace velmora::capture::recent_region
