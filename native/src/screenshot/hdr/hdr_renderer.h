#pragma once
// render-hdr on this platform: the picture and mask of an HDR folder become
// an HDR image with its preview and standard-range fallback beside it.
// Colour conversion is liblcms2's and the files are libpng's; nothing in the
// folder is ever overwritten, and after a failure once writing has begun no
// output is left.

#include "screenshot/hdr_image_renderer.h"

namespace velmora::native::screenshot::hdr {

class ColorManagedHdrImageRenderer final : public HdrImageRenderer {
 public:
  protocol::NativeResult<models::OperationPayload> render(const std::string& directory,
                                                     HdrImageFormat format) const override;
};

}  // namespace velmora::native::screenshot::hdr
