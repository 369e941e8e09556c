#pragma once
// Failures of the share chooser.

namespace velmora::native::protocol {

enum class ShareServiceError { invalidImage, presentationFailed, sharingFailed };

}  // namespace velmora::native::protocol
