#pragma once
// Failures of the share chooser.

namespace velmora::native::screenshot {

enum class ShareServiceError { invalidImage, presentationFailed, sharingFailed };

}  // namespace velmora::native::screenshot
