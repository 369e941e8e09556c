/*
 * Turns the current screen layout into display and window records measured in points. Both reads
 * fetch the layout, pick the primary monitor as origin and derive one scale before converting the
 * monitors; the full read then places windows on the displays just built. Displays are all or
 * nothing, while windows are dropped one by one.
 */
#include "screenshot/screen_listing_source.h"

#include "core/try.h"
#include "models/capture_geometry.h"
#include "screenshot/screen_geometry.h"

namespace velmora::native::screenshot {
namespace {

// One answer for both a layout without monitors and a monitor that cannot be converted.
protocol::NativeFailure content_unavailable() {
  return protocol::NativeServiceError{protocol::NativeErrorCode::contentUnavailable,
                                 "Shareable screen content is temporarily unavailable.", true};
}

}  // namespace

std::string listed_title(std::string_view title, std::string_view application_name) {
  constexpr std::string_view kBlank = " \t\n\r\v\f";
  const auto first = title.find_first_not_of(kBlank);
  // A blank or empty title has to leave here, because the length below needs two real positions.
  if (first == std::string_view::npos) return std::string(application_name);
  const auto last = title.find_last_not_of(kBlank);
  // Both ends are inclusive, hence the + 1: for "  Mail \n" first is 2 and last is 5, which keeps
  // 4 characters.
  return std::string(title.substr(first, last - first + 1));
}

namespace {

// The displays of `layout`, measured from its primary monitor `main`.
protocol::NativeResult<ScreenListing> displays_of(const ScreenLayout& layout, const ScreenMonitor& main, double scale) {
  ScreenListing listing;
  for (const ScreenMonitor& monitor : layout.monitors) {
    auto display = display_for(monitor, main, scale);
    // One refused monitor fails the whole listing, so a caller never gets a partial set of
    // displays.
    if (!display) return std::unexpected(content_unavailable());
    listing.displays.push_back(std::move(*display));
  }
  return listing;
}

}  // namespace

protocol::NativeResult<ScreenListing> ScreenListingSource::read_displays() const {
  const ScreenLayout layout = VELMORA_TRY(screen_->layout());
  const auto primary = primary_index(layout.monitors);
  if (!primary) return std::unexpected(content_unavailable());
  return displays_of(layout, layout.monitors[*primary], scale_for_dpi(layout.dpi));
}

protocol::NativeResult<ScreenListing> ScreenListingSource::read() const {
  const ScreenLayout layout = VELMORA_TRY(screen_->layout());
  const auto primary = primary_index(layout.monitors);
  if (!primary) return std::unexpected(content_unavailable());
  // A reference into layout, which therefore has to outlive the conversions below.
  const ScreenMonitor& main = layout.monitors[*primary];
  const double scale = scale_for_dpi(layout.dpi);
  ScreenListing listing = VELMORA_TRY(displays_of(layout, main, scale));

  // A window list that cannot be read leaves the displays usable.
  auto windows = screen_->windows();
  if (!windows) return listing;
  // z counts the windows as the screen returned them, before the filters, so skipped windows leave
  // gaps: with the middle one of three not viewable, the records carry 0 and 2.
  for (std::size_t z = 0; z < windows->size(); ++z) {
    const ScreenWindow& w = (*windows)[z];
    if (!w.is_viewable) continue;
    ListedWindow listed;
    listed.application_id = w.class_name;
    models::WindowInfo& info = listed.info;
    info.frame_points = points_for(w.frame, main, scale);
    // The lookup compares points with points, so it needs the converted frame and the finished
    // display list.
    auto display_id = models::display_id_for(info.frame_points, listing.displays);
    if (!display_id) continue;
    info.id = std::to_string(w.id);
    info.display_id = std::move(*display_id);
    info.owner_pid = w.pid;
    info.owner_name = w.class_name;
    info.title = listed_title(w.title, w.class_name);
    info.layer = layer_for(w.role, w.keep_above);
    info.z_index = static_cast<std::int64_t>(z);
    info.is_on_screen = true;
    listing.windows.push_back(std::move(listed));
  }
  return listing;
}

}  // namespace velmora::native::screenshot
