/*
 * Checks a file and passes it to an application the user picks. validated_share_path() judges
 * path, size, type and content, in that order, and share_image() goes to the chooser only with a
 * path that passed. The steps then run one way: load the applications, show the menu, launch the
 * choice.
 */
#include "screenshot/chooser_share_service.h"

#include "models/media_path.h"
#include "platform/image_codec.h"
#include "screenshot/media_file_checks.h"
#include "screenshot/selection_clipboard_service.h"

namespace velmora::native::screenshot {
namespace {

std::unexpected<protocol::NativeFailure> failed(protocol::ShareServiceError e) { return std::unexpected(protocol::NativeFailure{e}); }

bool is_single_decodable_image(const std::string& path) {
  const auto bytes = blocking::read_regular_file(path, 1, kMaxCopyImageBytes);
  if (!bytes) return false;
  // The image count is read before decoding, so a file with several images is refused without
  // decoding its pixels.
  const auto info = platform::read_image_info(*bytes);
  return info && info->image_count == 1 && platform::decode_first_image(*bytes).has_value();
}

}  // namespace

std::expected<std::string, protocol::ShareServiceError> validated_share_path(const std::string& path) {
  const auto refused = std::unexpected(protocol::ShareServiceError::invalidImage);
  if (!models::is_clean_absolute_media_path(path)) return refused;
  const auto size = blocking::regular_file_size(path);
  if (!size || *size == 0) return refused;
  const std::string extension = lowercase_extension(path);
  if (extension == "png" || extension == "jpg" || extension == "jpeg") {
    // The size is compared first, so an oversized image is refused before its bytes are read.
    if (*size > kMaxCopyImageBytes || !is_single_decodable_image(path)) return refused;
  } else if (extension == "mp4") {
    if (*size > kMaxCopyVideoBytes || !blocking::has_mp4_signature(path)) return refused;
  } else {
    return refused;
  }
  return path;
}

protocol::NativeResult<void> ChooserShareService::share_image(const std::string& path) {
  const auto file = validated_share_path(path);
  if (!file) return failed(file.error());
  // With no application to offer, the call fails before any menu is shown.
  if (chooser_->load_applications(*file).empty()) return failed(protocol::ShareServiceError::presentationFailed);
  const ShareChoice choice = chooser_->choose(std::string(file_name(*file)));
  switch (choice.outcome) {
    case ShareChoice::Outcome::dismissed: return {};
    case ShareChoice::Outcome::notShown: return failed(protocol::ShareServiceError::presentationFailed);
    case ShareChoice::Outcome::chosen: break;
  }
  // Success means that the launch was accepted; what the application does with the file is not
  // awaited.
  if (!chooser_->launch(choice.application, *file)) return failed(protocol::ShareServiceError::sharingFailed);
  return {};
}

}  // namespace velmora::native::screenshot
