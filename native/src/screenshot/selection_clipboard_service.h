#pragma once
// `copy` and `copy-file`: builds the whole clipboard item first and only then
// hands it to the clipboard owner, so any refusal leaves the user's previous
// clipboard content in place.

#include <memory>

#include "image/pixel_budget.h"
#include "screenshot/clipboard_owner.h"
#include "screenshot/clipboard_service.h"

namespace velmora::native::screenshot {

inline constexpr std::uint64_t kMaxCopyImageBytes = image::kMaxImageFileBytes;
inline constexpr std::uint64_t kMaxCopyVideoBytes = 68'719'476'736;

// Every failure is clipboardFailed "The screenshot could not be copied to the clipboard.".
protocol::NativeServiceError clipboard_failed();

// The PNG that `copy` serves: image 0 of the file with its samples as stored
// and its colour space, nothing else, at zlib level 1 (the data is transient).
protocol::NativeResult<std::string> normalized_png(const std::string& path);

// The validated MP4 of `copy-file`.
protocol::NativeResult<std::string> validated_video_path(const std::string& path);

// One file reference, as text/uri-list and x-special/gnome-copied-files.
ClipboardItem file_reference_item(const std::string& path);

class SelectionClipboardService final : public ClipboardService {
 public:
  explicit SelectionClipboardService(std::shared_ptr<const ClipboardOwner> owner) : owner_(std::move(owner)) {}

  protocol::NativeResult<void> copy_png(const std::string& path) const override;
  protocol::NativeResult<void> copy_file(const std::string& path) const override;
  // The HEIC, the HDR preview and a TIFF of the fallback, as one item.
  protocol::NativeResult<void> copy_hdr(const std::string& directory) const override;

 private:
  protocol::NativeResult<void> publish(const ClipboardItem& item) const;

  std::shared_ptr<const ClipboardOwner> owner_;
};

}  // namespace velmora::native::screenshot
