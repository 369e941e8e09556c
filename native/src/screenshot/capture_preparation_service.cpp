/*
 * Captures the displays into a validated folder and answers with the listing, the images and the
 * timings. prepare() starts the repaint watch before the first grab, so that drawing during the
 * grab is noticed, and repeats freeze() until the watch is satisfied. Each freeze() takes a new
 * listing and grabs from that same listing, so display ids and frames belong together.
 */
#include "screenshot/capture_preparation_service.h"

#include <cstdio>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/try.h"

namespace velmora::native::screenshot {
namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

protocol::NativeResult<DisplayFreezingPreparationService::Frozen> DisplayFreezingPreparationService::freeze(
    const std::string& folder) const {
  const Clock::time_point start = Clock::now();
  Frozen frozen;
  frozen.snapshot = VELMORA_TRY(content_.load());
  const auto& displays = frozen.snapshot.payload.displays;
  // No display at all and 17 or more are refused; 16 still pass.
  if (displays.empty() || displays.size() > kMaxPreparedDisplays)
    return std::unexpected(protocol::NativeFailure{protocol::NativeServiceError{
        protocol::NativeErrorCode::contentUnavailable, "Shareable screen content is temporarily unavailable.", true}});
  const Clock::time_point discovered = Clock::now();

  // The root already ends in a slash, so adding one would give "//0.png".
  const std::string prefix = folder == "/" ? folder : folder + "/";
  frozen.captures = core::json::Json::array();
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const std::string final_path = prefix + std::to_string(i) + ".png";
    const std::string pending_path = prefix + std::to_string(i) + ".pending.png";
    models::NativeCaptureRequest display_request;
    display_request.kind = models::CaptureKind::display;
    display_request.display_id = displays[i].id;
    display_request.rect_points = displays[i].frame_points;
    display_request.output_path = pending_path;
    models::CapturedImagePayload image = VELMORA_TRY(capture_.capture(display_request, frozen.snapshot));
    // Renaming within one folder replaces the target in one step, so "<i>.png" is not seen half
    // written, and a repeated pass overwrites the earlier frame. The payload still names the
    // pending file until its path is replaced below.
    if (std::rename(pending_path.c_str(), final_path.c_str()) != 0)
      return std::unexpected(protocol::NativeFailure{protocol::UnexpectedError{std::string("rename: ") + std::strerror(errno)}});
    image.path = final_path;
    frozen.captures.push_back(core::json::Json{{"displayId", displays[i].id}, {"image", image.to_json()}});
  }
  frozen.discovery_ms = milliseconds_between(start, discovered);
  frozen.capture_ms = milliseconds_between(discovered, Clock::now());
  return frozen;
}

protocol::NativeResult<core::json::Json> DisplayFreezingPreparationService::prepare(
    const CapturePreparationRequest& request) const {
  const std::string folder = VELMORA_TRY(blocking::validated_directory(request));
  // The window that asked for the capture (say, the main window's Record
  // screen) has just hidden itself: the frames must not show it half gone.
  const std::unique_ptr<RepaintWatch> watch = watch_ ? watch_() : nullptr;
  // A repeat replaces the whole result, so the reported times cover the last pass only. The loop
  // has no limit of its own; the watch decides when it ends.
  Frozen frozen = VELMORA_TRY(freeze(folder));
  while (watch && !watch->unchanged_once_quiet()) frozen = VELMORA_TRY(freeze(folder));

  const std::int32_t parent = parent_pid_();
  // Done after the last pass, since each pass brings a fresh window list. Only the payload's list
  // is trimmed.
  std::erase_if(frozen.snapshot.payload.windows, [parent](const models::WindowInfo& w) { return w.owner_pid == parent; });
  return core::json::Json{{"context", frozen.snapshot.payload.to_json()},
                          {"captures", std::move(frozen.captures)},
                          {"discoveryMs", frozen.discovery_ms},
                          {"captureMs", frozen.capture_ms}};
}

}  // namespace velmora::native::screenshot
