/*
 * Keeps one captured rectangle with a snapshot of its display, in memory and as a JSON document on
 * disk. Loading fills the memory copy if the document parses and passes the geometry check.
 * Recording filters the request, replaces the file through a temporary one and only then swaps the
 * memory copy, so a failed step leaves memory as it was. Resolving never reads the file: it copies
 * the region in memory, compares the stored display with the live list, and gives either a fresh
 * request or the reason there is none.
 */
#include "capture/recent_region.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "core/log.h"
#include "core/try.h"
#include "core/unique_fd.h"

namespace velmora::capture::recent_region {

namespace {

using core::json::Fields;
using core::json::Json;

bool finite(double v) { return std::isfinite(v); }
bool positive(double v) { return std::isfinite(v) && v > 0; }

// NaN and infinities are rejected before the edges are compared. With a frame from 0 to 100, a
// rectangle at 60 of width 40.0000005 ends at 100.0000005 and passes; one of width 41 does not.
bool inside_frame(const Rect& frame, const Rect& r) {
  if (!finite(frame.x) || !finite(frame.y) || !positive(frame.width) || !positive(frame.height)) return false;
  if (!finite(r.x) || !finite(r.y) || !positive(r.width) || !positive(r.height)) return false;
  return r.x >= frame.x - kEdgeTolerance && r.y >= frame.y - kEdgeTolerance &&
         r.x + r.width <= frame.x + frame.width + kEdgeTolerance &&
         r.y + r.height <= frame.y + frame.height + kEdgeTolerance;
}

// Written as a negated <= so that NaN on either side counts as a difference; a plain > would call
// it equal.
bool differs(double a, double b) { return !(std::fabs(a - b) <= kEdgeTolerance); }

bool display_changed(const DisplayInfo& now, const DisplayInfo& stored) {
  const Rect& a = now.frame_points;
  const Rect& b = stored.frame_points;
  return now.pixel_size != stored.pixel_size || differs(now.scale_factor, stored.scale_factor) || differs(a.x, b.x) ||
         differs(a.y, b.y) || differs(a.width, b.width) || differs(a.height, b.height);
}

// A missing file is kept apart from a failure because load turns the first into an empty store and
// the second into an error.
enum class ReadOutcome { ok, missing, failed };

// Appends to `out` until read returns 0, the end of the file. A failure midway leaves the bytes
// read so far in `out`, so the caller must look at the outcome first.
ReadOutcome read_whole(const std::filesystem::path& path, std::string& out) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::failed;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadOutcome::failed;
    if (n == 0) return ReadOutcome::ok;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// One write may take only part of the bytes: if 200 of 300 are taken, the loop goes on with the
// last 100. A result of 0 counts as failure, since retrying it could loop forever.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool fsync_retrying(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The caller's errno is logged here, so nothing that may change it should run between the failed
// call and this one.
std::expected<void, RecentRegionError> failed_step(const char* call) {
  core::log::line("recent-region-write-failed", {{"call", call}, {"errno", std::to_string(errno)}});
  return std::unexpected(RecentRegionError::Filesystem);
}

}  // namespace

core::json::Result<RecentRegion> RecentRegion::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 3> kMembers = {"schemaVersion", "display", "rectPoints"};
  auto fields = VELMORA_TRY(Fields::object(value, path));
  VELMORA_TRY_VOID(fields.only(kMembers));
  RecentRegion out;
  out.schema_version = VELMORA_TRY(fields.required<std::uint32_t>("schemaVersion"));
  // Tested before the other members are read, so a version 2 document with the same three keys
  // fails at schemaVersion whatever shape its display has.
  if (out.schema_version != 1) return core::json::fail(core::json::JsonErrorCode::invalid_value, fields.member_path("schemaVersion"));
  out.display = VELMORA_TRY(fields.required<DisplayInfo>("display"));
  out.rect_points = VELMORA_TRY(fields.required<Rect>("rectPoints"));
  return out;
}

Json RecentRegion::to_json() const {
  return Json{{"schemaVersion", schema_version}, {"display", display.to_json()}, {"rectPoints", rect_points.to_json()}};
}

bool is_valid(const RecentRegion& region) {
  return positive(region.display.scale_factor) && inside_frame(region.display.frame_points, region.rect_points);
}

const char* message(RecentRegionError error) {
  switch (error) {
    case RecentRegionError::StateUnavailable:
      return "recent region state is unavailable";
    case RecentRegionError::Filesystem:
      return "recent region could not be persisted";
    case RecentRegionError::Encoding:
      return "recent region could not be encoded";
  }
  return "recent region could not be persisted";
}

std::string_view word(RepeatIssue issue) {
  switch (issue) {
    case RepeatIssue::missing:
      return "missing";
    case RepeatIssue::display_disconnected:
      return "displayDisconnected";
    case RepeatIssue::display_changed:
      return "displayChanged";
    case RepeatIssue::region_invalid:
      return "regionInvalid";
  }
  return "missing";
}

// A mutex cannot be moved, so the new store starts with its own two and takes over only the path
// and the region.
RecentRegionStore::RecentRegionStore(RecentRegionStore&& other) noexcept : path_(std::move(other.path_)) {
  std::lock_guard lock(other.region_mutex_);
  region_ = std::move(other.region_);
}

RecentRegionStore& RecentRegionStore::operator=(RecentRegionStore&& other) noexcept {
  // Without this check a self-move would lock the same mutex twice below.
  if (this == &other) return *this;
  std::scoped_lock lock(region_mutex_, other.region_mutex_);
  path_ = std::move(other.path_);
  region_ = std::move(other.region_);
  return *this;
}

std::expected<RecentRegionStore, RecentRegionError> RecentRegionStore::load(std::filesystem::path path) {
  auto parent = path.parent_path();
  // A bare file name has no parent path, which would leave no folder to create here or to sync
  // when recording.
  if (parent.empty()) return std::unexpected(RecentRegionError::Filesystem);
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return std::unexpected(RecentRegionError::Filesystem);
  RecentRegionStore store;
  store.path_ = std::move(path);
  std::string text;
  switch (read_whole(store.path_, text)) {
    case ReadOutcome::missing:
      return store;
    case ReadOutcome::failed:
      return std::unexpected(RecentRegionError::Filesystem);
    case ReadOutcome::ok:
      break;
  }
  // A damaged or foreign document is ignored here and replaced by the next
  // recorded region; it must never keep the application from starting.
  auto region = core::json::read_document<RecentRegion>(text);
  // The geometry is checked again because a document can parse and still hold, say, a rectangle of
  // zero width.
  if (region && is_valid(*region)) store.region_ = std::move(*region);
  return store;
}

std::expected<void, RecentRegionError> RecentRegionStore::record_for_display(const CaptureRequest& request,
                                                                             const DisplayInfo& display) {
  if (request.kind != platform::types::CaptureKind::region) return {};
  if (request.display_id != display.id) return {};
  // The whole display is stored, not just its id, so that resolve can later tell whether its size,
  // scale or position changed.
  RecentRegion region{1, display, request.rect_points};
  if (!is_valid(region)) return {};

  // Held to the end of the function, so the file and the memory copy are replaced in the same
  // order when two recordings overlap.
  std::lock_guard write_lock(write_mutex_);
  auto encoded = core::json::write(region.to_json());
  if (!encoded) return std::unexpected(RecentRegionError::Encoding);
  encoded->push_back('\n');
  if (path_.empty()) return std::unexpected(RecentRegionError::Filesystem);

  // The extension is swapped whole: recent-region.json becomes recent-region.json.tmp. Staying in
  // the same folder keeps the rename within one file system, where it replaces the old file in one
  // step.
  auto temporary = path_;
  temporary.replace_extension("json.tmp");
  {
    // O_TRUNC clears what an interrupted recording may have left behind, and O_NOFOLLOW makes the
    // open fail if the temporary name is a symbolic link.
    core::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) return failed_step("open");
    if (!write_all(fd.get(), *encoded)) return failed_step("write");
    // The contents must reach the disk before the rename, or a crash could leave the final name
    // pointing at an incomplete file.
    if (!fsync_retrying(fd.get())) return failed_step("fsync");
  }
  if (::rename(temporary.c_str(), path_.c_str()) != 0) return failed_step("rename");
  // The rename is durable only once the folder's entry is on disk too.
  core::UniqueFd folder(::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return failed_step("open-folder");
  if (!fsync_retrying(folder.get())) return failed_step("fsync-folder");

  // Declared before the lock so that it is destroyed after the unlock; the previous region is then
  // freed without holding up readers.
  std::optional<RecentRegion> old;
  std::lock_guard region_lock(region_mutex_);
  old = std::exchange(region_, std::move(region));
  return {};
}

std::expected<void, RecentRegionError> RecentRegionStore::record(const CaptureRequest& request,
                                                                 const CaptureContextPayload& context) {
  if (request.kind != platform::types::CaptureKind::region) return {};
  for (const auto& display : context.displays) {
    if (display.id == request.display_id) return record_for_display(request, display);
  }
  return {};
}

// The issues are returned as ordinary values of the variant, not as errors. Works on a copy from
// current(), so the mutex is not held during the comparisons.
std::expected<Resolved, RecentRegionError> RecentRegionStore::resolve(const CaptureContextPayload& context) const {
  auto region = current();
  if (!region) return RepeatIssue::missing;
  const DisplayInfo* display = nullptr;
  for (const auto& d : context.displays) {
    if (d.id == region->display.id) {
      display = &d;
      break;
    }
  }
  if (display == nullptr) return RepeatIssue::display_disconnected;
  if (display_changed(*display, region->display)) return RepeatIssue::display_changed;
  // The live frame may still differ from the stored one by up to the tolerance, so the rectangle
  // is tested against the live one.
  if (!inside_frame(display->frame_points, region->rect_points)) return RepeatIssue::region_invalid;
  return CaptureRequest{platform::types::CaptureKind::region, display->id, std::nullopt, region->rect_points};
}

std::optional<RecentRegion> RecentRegionStore::current() const {
  std::lock_guard lock(region_mutex_);
  return region_;
}

}  // namespace velmora::capture::recent_region
