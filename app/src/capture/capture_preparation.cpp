/*
 * Takes a prepared capture from its JSON reply to registered frozen frames. The readers build the
 * payload, validate checks it in memory, validate_files compares it with the files on disk, and
 * commit moves those files into new sessions. The index k ties everything together: display k,
 * capture k and the file k.png describe the same frame. The batch owns the preparation session, so
 * the folder stays in place until the renames are over.
 */
#include "capture/capture_preparation.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "capture/capture_result.h"
#include "capture/frozen_capture/crop.h"
#include "capture/session/image_checks.h"
#include "core/path_components.h"
#include "core/try.h"

namespace velmora::capture::capture_preparation {

namespace {

using core::json::Fields;
using core::json::Json;
using platform::desktop::CaptureProviderError;
using platform::types::Validation;

// The limits themselves pass, so 0 and kMaxTimingMs are both accepted; NaN and infinities are not.
bool timing_ok(double ms) { return std::isfinite(ms) && ms >= 0 && ms <= kMaxTimingMs; }

bridge::CommandError protocol_failure() {
  return capture_result::from_provider_error(CaptureProviderError::Kind::protocol_failed);
}

}  // namespace

core::json::Result<PreparedDisplay> PreparedDisplay::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 2> kMembers = {"displayId", "image"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kMembers));
  PreparedDisplay out;
  out.display_id = VELMORA_TRY(f.required<std::string>("displayId"));
  out.image = VELMORA_TRY(f.required<platform::types::CapturedImagePayload>("image"));
  return out;
}

core::json::Result<PreparedPayload> PreparedPayload::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 4> kMembers = {"context", "captures", "discoveryMs", "captureMs"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, kMembers));
  PreparedPayload out;
  out.context = VELMORA_TRY(f.required<platform::types::CaptureContextPayload>("context"));
  out.captures = VELMORA_TRY(f.required<std::vector<PreparedDisplay>>("captures"));
  out.discovery_ms = VELMORA_TRY(f.required<double>("discoveryMs"));
  out.capture_ms = VELMORA_TRY(f.required<double>("captureMs"));
  return out;
}

Validation PreparedPayload::validate() const {
  VELMORA_TRY_VOID(context.validate());
  const auto& displays = context.displays;
  // The equal counts required here are what let the loop below index displays with a position in
  // captures. At least one display is needed, while the window and element lists may be empty.
  bool shape_ok = context.permission == platform::types::PermissionStatus::granted && !displays.empty() &&
                  displays.size() <= kMaxDisplays && captures.size() == displays.size() &&
                  context.windows.size() <= kMaxListed && context.ui_elements.size() <= kMaxListed &&
                  timing_ok(discovery_ms) && timing_ok(capture_ms);
  if (!shape_ok) return std::unexpected("invalid prepared capture");
  // The views point into captures, which does not change while the set lives.
  std::set<std::string_view> seen;
  for (std::size_t k = 0; k < captures.size(); ++k) {
    const auto& capture = captures[k];
    const auto& display = displays[k];
    const auto& image = capture.image;
    if (image.width_pixels == 0 || image.height_pixels == 0 || !std::isfinite(image.scale_factor) ||
        !(image.scale_factor > 0))
      return std::unexpected("captured image dimensions are invalid");
    // The insert runs only after the id has matched its display and passed the length limit; it
    // yields false for an id seen before, so a repeated display is refused. The scales may differ
    // slightly: 2.0005 against 2 passes, 2.002 does not.
    bool consistent = capture.display_id == display.id && capture.display_id.size() <= kMaxDisplayIdBytes &&
                      seen.insert(capture.display_id).second && image.width_pixels == display.pixel_size.width &&
                      image.height_pixels == display.pixel_size.height &&
                      std::fabs(image.scale_factor - display.scale_factor) <= kScaleTolerance;
    if (!consistent) return std::unexpected("inconsistent prepared display");
  }
  return {};
}

namespace blocking {

std::expected<void, CaptureProviderError> validate_files(const PreparedPayload& payload,
                                                         const std::filesystem::path& folder) {
  const auto failure = [] { return std::unexpected(CaptureProviderError::Kind::protocol_failed); };
  for (std::size_t k = 0; k < payload.captures.size(); ++k) {
    const auto& image = payload.captures[k].image;
    // Frame 0 must be 0.png, frame 1 must be 1.png, and so on in the order of the captures.
    auto expected = folder / (std::to_string(k) + ".png");
    struct stat info {};
    // lstat describes a link itself and not its target, which is why the regular file test below
    // turns links away.
    if (::lstat(expected.c_str(), &info) != 0) return failure();
    if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > kMaxFrameFileBytes) return failure();
    // commit renames the path given in the reply, so that path has to name the very file examined
    // here.
    if (!core::same_path(image.path, expected.native())) return failure();
    auto size = frozen_capture::blocking::read_png_size(expected);
    if (!size || size->width != image.width_pixels || size->height != image.height_pixels) return failure();
  }
  return {};
}

}  // namespace blocking

// Both stores are kept as plain pointers and must outlive the batch, whose destructor still uses
// the session store.
PreparedBatch::PreparedBatch(capture::session::SessionStore& sessions, frozen_capture::FrozenCaptureStore& frozen,
                             capture::session::SessionPaths preparation, PreparedPayload payload,
                             std::shared_ptr<const content_edges::Snapshot> snapshot)
    : sessions_(&sessions),
      frozen_(&frozen),
      preparation_(std::move(preparation)),
      payload_(std::move(payload)),
      snapshot_(std::move(snapshot)) {}

// Moving an optional leaves the source engaged, so the exchange empties it. Otherwise both
// destructors would clean up the same session.
PreparedBatch::PreparedBatch(PreparedBatch&& other) noexcept
    : sessions_(other.sessions_),
      frozen_(other.frozen_),
      preparation_(std::exchange(other.preparation_, std::nullopt)),
      payload_(std::move(other.payload_)),
      snapshot_(std::move(other.snapshot_)) {}

PreparedBatch::~PreparedBatch() {
  if (preparation_) (void)sessions_->cleanup(preparation_->id);
}

// The batch is taken by value, so its destructor removes the preparation session on every return,
// after the frames have been moved out or the commit has failed.
std::expected<void, bridge::CommandError> PreparedBatch::commit(PreparedBatch batch,
                                                                  std::string_view capture_session_id) {
  auto& sessions = *batch.sessions_;
  auto& frozen = *batch.frozen_;
  // Undoes the whole group, so a failure at the third display also removes the first two frames.
  auto fail = [&](bridge::CommandError error) {
    frozen.cleanup_group(capture_session_id, sessions);
    return std::unexpected(std::move(error));
  };
  const auto& displays = batch.payload_.context.displays;
  const auto& captures = batch.payload_.captures;
  for (std::size_t k = 0; k < displays.size() && k < captures.size(); ++k) {
    auto created = sessions.create_image(capture::session::OutputFormat::png);
    if (!created) return fail(capture::session::to_command_error(created.error()));
    // The new session is not registered with the frozen store yet, so the group cleanup does not
    // cover it and it is removed separately. The rename does not copy, so both folders must be on
    // one file system.
    if (std::rename(captures[k].image.path.c_str(), created->source.c_str()) != 0) {
      (void)sessions.cleanup(created->id);
      return fail(protocol_failure());
    }
    const auto& image = captures[k].image;
    // Built after the rename because the colour space is read from the file at its new place. All
    // frames share one snapshot.
    frozen_capture::FrozenDisplayCapture frame{created->id,
                                               created->source.string(),
                                               image.width_pixels,
                                               image.height_pixels,
                                               image.scale_factor,
                                               capture::session::blocking::png_color_space(created->source),
                                               displays[k],
                                               batch.snapshot_};
    // A refused insert leaves this session outside the group too, so it is again cleaned up by its
    // own id first.
    if (!frozen.insert(capture_session_id, std::move(frame))) {
      (void)sessions.cleanup(created->id);
      return fail(protocol_failure());
    }
  }
  return {};
}

}  // namespace velmora::capture::capture_preparation
