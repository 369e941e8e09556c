#pragma once
// The listing of a Screen: its monitors as displays and the window manager's
// windows as window records, in points. Windows that are not viewable or lie
// on no display are left out here; eligibility and exclusions are the
// content service's.

#include <memory>

#include "screenshot/screen.h"
#include "screenshot/screen_content_source.h"

namespace velmora::native::screenshot {

class ScreenListingSource final : public ScreenContentSource {
 public:
  explicit ScreenListingSource(std::shared_ptr<const Screen> screen) : screen_(std::move(screen)) {}
  protocol::NativeResult<ScreenListing> read() const override;
  protocol::NativeResult<ScreenListing> read_displays() const override;

 private:
  std::shared_ptr<const Screen> screen_;
};

// A window's title for the listing: trimmed of white space and line breaks,
// the application's name when nothing is left.
std::string listed_title(std::string_view title, std::string_view application_name);

}  // namespace velmora::native::screenshot
