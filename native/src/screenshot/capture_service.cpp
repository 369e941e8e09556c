/*
 * Turns a capture request into pixels through two overloads. The first picks the smallest listing
 * that will do and passes it to the second, which checks the request against it and calls the
 * writer last.
 */
#include "screenshot/capture_service.h"

#include "core/try.h"
#include "models/text_equality.h"

namespace velmora::native::screenshot {

protocol::NativeResult<models::CapturedImagePayload> CaptureService::capture(const models::NativeCaptureRequest& request,
                                                                        std::int32_t parent_pid) const {
  // Only a window capture looks among the windows; a region or a display is
  // grabbed without reading the desktop's window list first.
  if (!request.window_id) {
    // The request's wish to exclude the parent application has no effect on this road.
    const ContentSnapshot displays = VELMORA_TRY(content_.load_displays());
    return capture(request, displays);
  }
  // The replacement service drops the exclusions content_ was built with and leaves out the parent
  // process alone.
  const ContentService content =
      request.exclude_parent_application ? content_.excluding_only_process(parent_pid) : content_;
  const ContentSnapshot snapshot = VELMORA_TRY(content.load());
  return capture(request, snapshot);
}

protocol::NativeResult<models::CapturedImagePayload> CaptureService::capture(const models::NativeCaptureRequest& request,
                                                                        const ContentSnapshot& snapshot) const {
  auto checked = models::validated(request, snapshot.payload.displays);
  if (!checked) return std::unexpected(checked.error());
  // snapshot_of() fills the list and the map from one listing; this guards against a snapshot
  // whose two views disagree.
  if (!snapshot.displays_by_id.contains(checked->display.id))
    return std::unexpected(protocol::CaptureRequestError::displayNotFound);
  std::optional<models::WindowInfo> window;
  if (request.window_id) {
    for (const models::WindowInfo& w : snapshot.payload.windows) {
      if (models::same_text(w.id, *request.window_id)) {
        window = w;
        break;
      }
    }
  }
  // Also called when no window was asked for or none matched; `window` is then empty.
  auto current = models::validate_current_window(request, window);
  if (!current) return std::unexpected(current.error());
  return writer_->capture(*checked, window);
}

}  // namespace velmora::native::screenshot
