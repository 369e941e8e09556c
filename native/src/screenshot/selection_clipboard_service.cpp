/*
 * Builds clipboard items for an image, a video and an HDR set and passes them to the clipboard
 * owner. Images are read and re-encoded in memory, whereas a video is only checked and then
 * offered as a reference to its file. Refusals on these paths collapse into one clipboard error,
 * so callers learn that a copy failed but not at which step.
 */
#include "screenshot/selection_clipboard_service.h"

#include "core/try.h"
#include "models/media_path.h"
#include "platform/image_codec.h"
#include "screenshot/file_uri.h"
#include "screenshot/hdr/hdr_data.h"
#include "screenshot/media_file_checks.h"

namespace velmora::native::screenshot {
namespace {

// Returns a bare unexpected, so the same call serves functions whose result is a string, an item
// or nothing.
std::unexpected<protocol::NativeFailure> refused() { return std::unexpected(protocol::NativeFailure{clipboard_failed()}); }

}  // namespace

protocol::NativeServiceError clipboard_failed() {
  return protocol::NativeServiceError{protocol::NativeErrorCode::clipboardFailed,
                                 "The screenshot could not be copied to the clipboard.", true};
}

namespace {

// What is checked of a `copy` source before any of it is read.
bool acceptable_copy_source(const std::string& path) {
  // The path rule comes first, so a malformed path is refused without touching the file system.
  if (!models::is_clean_absolute_media_path(path)) return false;
  const auto size = blocking::regular_file_size(path);
  return size && *size >= 1 && *size <= kMaxCopyImageBytes;
}

// The PNG of a source that passed acceptable_copy_source.
protocol::NativeResult<std::string> png_of_checked_source(const std::string& path) {
  // The size limits are given again because the file can change between the earlier check and this
  // read.
  auto bytes = blocking::read_regular_file(path, 1, kMaxCopyImageBytes);
  if (!bytes) return refused();
  auto png = platform::reencode_first_image_as_png(*bytes, 1);
  // Re-encoding can make a picture larger than its source, so the output is held to the source's
  // byte limit as well.
  if (!png || png->empty() || png->size() > kMaxCopyImageBytes) return refused();
  return std::move(*png);
}

}  // namespace

protocol::NativeResult<std::string> normalized_png(const std::string& path) {
  if (!acceptable_copy_source(path)) return refused();
  return png_of_checked_source(path);
}

protocol::NativeResult<std::string> validated_video_path(const std::string& path) {
  if (!models::is_clean_absolute_media_path(path)) return refused();
  const auto size = blocking::regular_file_size(path);
  // The missing size is tested first because the later terms dereference it. Both bounds are
  // inclusive, and the upper one is 64 GiB.
  if (!size || lowercase_extension(path) != "mp4" || *size < 1 || *size > kMaxCopyVideoBytes) return refused();
  // Looks into the file only after the checks on its path and size have passed.
  if (!blocking::has_mp4_signature(path)) return refused();
  return path;
}

ClipboardItem file_reference_item(const std::string& path) {
  // The two formats frame the same URI differently: the URI list ends its line with CR LF, while
  // the other puts the operation "copy" on a first line and has no final line break.
  const std::string uri = file_uri(path);
  return ClipboardItem{{
      {"text/uri-list", uri + "\r\n"},
      {"x-special/gnome-copied-files", "copy\n" + uri},
  }};
}

protocol::NativeResult<void> SelectionClipboardService::publish(const ClipboardItem& item) const {
  if (!owner_->publish(item)) return refused();
  return {};
}

protocol::NativeResult<void> SelectionClipboardService::copy_png(const std::string& path) const {
  // Checked before begin(), so a source that is refused here never makes the owner prepare
  // anything.
  if (!acceptable_copy_source(path)) return refused();
  // The owner gets ready while the picture is re-encoded; it takes the
  // clipboard only with the finished item.
  const std::unique_ptr<PendingPublication> pending = owner_->begin();
  // A failure here returns before publish, and the pending publication is destroyed unused.
  std::string png = VELMORA_TRY(png_of_checked_source(path));
  if (!pending->publish(ClipboardItem{{{"image/png", std::move(png)}}})) return refused();
  return {};
}

protocol::NativeResult<void> SelectionClipboardService::copy_file(const std::string& path) const {
  const std::string video = VELMORA_TRY(validated_video_path(path));
  return publish(file_reference_item(video));
}

// Offers three encodings in a single item, so one publication replaces the clipboard with all of
// them together.
protocol::NativeResult<void> SelectionClipboardService::copy_hdr(const std::string& directory) const {
  auto data = hdr::hdr_data(directory);
  if (!data) return refused();
  return publish(ClipboardItem{{
      {"image/heic", std::move(data->heic)},
      {"image/png", std::move(data->png)},
      {"image/tiff", std::move(data->tiff)},
  }});
}

}  // namespace velmora::native::screenshot
