#pragma once
// One capture: a fresh listing, the request checked against it, then the
// pixels. Nothing is written before every check has passed.

#include <memory>

#include "screenshot/content_service.h"
#include "screenshot/screen_image_writer.h"

namespace velmora::native::screenshot {

class CaptureService {
 public:
  CaptureService(ContentService content, std::shared_ptr<const ScreenImageWriter> writer)
      : content_(std::move(content)), writer_(std::move(writer)) {}

  // `parent_pid` is the helper's parent, left out when the request asks for it.
  protocol::NativeResult<models::CapturedImagePayload> capture(const models::NativeCaptureRequest& request,
                                                          std::int32_t parent_pid) const;
  // Against a listing the caller already holds: prepare-capture freezes every
  // display of one listing.
  protocol::NativeResult<models::CapturedImagePayload> capture(const models::NativeCaptureRequest& request,
                                                          const ContentSnapshot& snapshot) const;

 private:
  ContentService content_;
  std::shared_ptr<const ScreenImageWriter> writer_;
};

}  // namespace velmora::native::screenshot
