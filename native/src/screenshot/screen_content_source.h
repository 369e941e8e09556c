#pragma once
// The system's displays, windows and menu-bar elements at the moment of the
// call, before any exclusion or eligibility rule is applied.

#include <string>
#include <vector>

#include "models/capture_model.h"
#include "protocol/native_failure.h"

namespace velmora::native::screenshot {

struct ListedWindow {
  models::WindowInfo info;
  std::string application_id;  // the owning application's identifier, for exclusions
};

struct ScreenListing {
  std::vector<models::DisplayInfo> displays;
  std::vector<ListedWindow> windows;
  std::vector<models::UiElementInfo> ui_elements;
};

class ScreenContentSource {
 public:
  virtual ~ScreenContentSource() = default;
  // Fails with permissionDenied when the display cannot be reached and with
  // contentUnavailable when the listing cannot be read or holds no display.
  virtual protocol::NativeResult<ScreenListing> read() const = 0;
  // The displays alone, as read() gives them, for work that takes no window
  // (a region or a whole display): a desktop's window list costs several
  // server round trips per window.
  virtual protocol::NativeResult<ScreenListing> read_displays() const { return read(); }
};

class UnavailableScreenContentSource final : public ScreenContentSource {
 public:
  protocol::NativeResult<ScreenListing> read() const override { return protocol::unavailable<ScreenListing>(); }
};

}  // namespace velmora::native::screenshot
