#pragma once
// `share`: the file is checked, then offered to the applications that open it
// through a menu at the pointer. Dismissing the menu counts as success.

#include <memory>

#include "protocol/share_service_error.h"
#include "screenshot/share_chooser.h"
#include "screenshot/share_service.h"

namespace velmora::native::screenshot {

// A PNG or JPEG of exactly one decodable image up to 512 MiB, or an MP4 up to
// 64 GiB with the "ftyp" signature; a clean absolute path to a regular file
// that is not a link. Any other input is invalidImage.
std::expected<std::string, protocol::ShareServiceError> validated_share_path(const std::string& path);

class ChooserShareService final : public ShareService {
 public:
  explicit ChooserShareService(std::unique_ptr<ShareChooser> chooser) : chooser_(std::move(chooser)) {}
  protocol::NativeResult<void> share_image(const std::string& path) override;

 private:
  std::unique_ptr<ShareChooser> chooser_;
};

}  // namespace velmora::native::screenshot
