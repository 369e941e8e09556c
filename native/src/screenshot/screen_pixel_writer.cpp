/*
 * Carries out a checked capture: finds the requested monitor in a fresh layout, grabs either a
 * window or a crop of that monitor, encodes the pixels and writes the file. The two kinds of grab
 * meet in one image, so the emptiness check, encoding and result are shared. The output path is
 * written last, so a failure in any earlier step leaves it alone.
 */
#include "screenshot/screen_pixel_writer.h"

#include <charconv>

#include "core/try.h"
#include "screenshot/output_file.h"
#include "screenshot/screen_geometry.h"
#include "screenshot/window_capture_activator.h"

namespace velmora::native::screenshot {
namespace {

protocol::NativeFailure service_error(protocol::NativeErrorCode code, std::string_view message) {
  return protocol::NativeServiceError{code, std::string(message), true};
}

protocol::NativeFailure capture_failed() {
  return service_error(protocol::NativeErrorCode::captureFailed,
                       "The screenshot could not be captured. Try the selection again.");
}

// Accepts the id only when all of it is a decimal number that fits 32 bits: "42" gives 42, while
// "", "-1", "42x" and "4294967296" give none.
std::optional<std::uint32_t> window_number(const std::string& id) {
  std::uint32_t number = 0;
  auto [ptr, ec] = std::from_chars(id.data(), id.data() + id.size(), number);
  // from_chars stops at the first character that is not a digit without reporting an error, so the
  // end position is checked too.
  if (ec != std::errc{} || ptr != id.data() + id.size()) return std::nullopt;
  return number;
}

}  // namespace

protocol::NativeResult<models::CapturedImagePayload> ScreenPixelWriter::capture(
    const models::ValidatedCaptureRequest& request, const std::optional<models::WindowInfo>& window) const {
  // Listing failures here mean the screen went away since the check.
  auto layout = screen_->layout();
  if (!layout) return std::unexpected(capture_failed());
  // Points into layout, so it is valid only while that result lives.
  const ScreenMonitor* monitor = nullptr;
  for (const ScreenMonitor& m : layout->monitors)
    if (m.id == request.display.id) monitor = &m;
  if (!monitor) return std::unexpected(protocol::NativeFailure{protocol::CaptureRequestError::displayNotFound});
  const double scale = scale_for_dpi(layout->dpi);

  ScreenImage image;
  if (request.request.kind == models::CaptureKind::window) {
    // A missing record and an unreadable id end in the same error. A number also proves that
    // window is set, which the owner_pid access below relies on.
    const auto number = window ? window_number(window->id) : std::nullopt;
    if (!number)
      return std::unexpected(
          service_error(protocol::NativeErrorCode::windowNotFound, "The selected window is no longer available."));
    blocking::activate_for_capture(*screen_, *number, window->owner_pid);
    image = VELMORA_TRY(
        screen_->grab_window(*number, request.output_pixel_size.width, request.output_pixel_size.height));
  } else {
    // Uses the scale and monitor of the layout just read, so the crop follows the screen as it is
    // now.
    const auto area = crop_on_monitor(request.source_rect_points, *monitor, scale);
    if (!area) return std::unexpected(capture_failed());
    image = VELMORA_TRY(screen_->grab(*area));
  }
  // A grab can succeed and still bring no pixels; that is reported as protected content and not as
  // a failed capture.
  if (image.width <= 0 || image.height <= 0)
    return std::unexpected(
        service_error(protocol::NativeErrorCode::protectedContent, "The selected content cannot be captured."));

  const auto png = encode_png(image, compression_);
  if (!png) return std::unexpected(capture_failed());
  VELMORA_TRY_VOID(blocking::write_output_file(request.request.output_path, *png));
  // The size is that of the image actually grabbed. The scale combines both factors: a screen
  // scale of 1 on a monitor with pixel_scale 2 gives 2.
  return models::CapturedImagePayload{request.request.output_path, image.width, image.height,
                                      scale * monitor->pixel_scale};
}

}  // namespace velmora::native::screenshot
