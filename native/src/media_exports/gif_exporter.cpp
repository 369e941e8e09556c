/*
 * Turns a request into a GIF published beside its MP4: the paths are checked, the source is
 * probed, delays and frame size are derived, a hidden temporary is encoded and read back, then
 * renamed onto the output. export_gif validates the request's text first, while run relies on a
 * request that has already passed that step. The temporary's name is drawn once per run and shared
 * by the checks, the encoder, the reader, the rename and the cleanup. Failures inside the work
 * come back as values, so the cleanup follows a failed export as well as a finished one.
 */
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "core/log.h"
#include "core/unique_fd.h"
#include "core/uuid.h"
#include "media_exports/gif_exporter.h"

namespace velmora::native::media_exports::blocking {
namespace {

using video_edit_models::VideoEditExportPayload;

// Both limits, 2 GiB here and 25 MiB below, are inclusive: the checks use >, so a file of exactly
// that size passes.
constexpr std::int64_t kMaxSourceBytes = 2'147'483'648;
constexpr std::int64_t kMaxGifBytes = 26'214'400;

// Needs a path containing a slash, since without one substr would return the whole text. "/a.gif"
// gives "/" rather than an empty folder name.
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Any lstat failure other than ENOENT counts as existing, so a path that cannot be examined is
// refused. A dangling link counts as existing too.
bool exists_unfollowed(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::expected<void, protocol::GifExportError> validate_filesystem(const ValidatedGifExportRequest& r,
                                                        const std::string& temporary) {
  const auto refused = std::unexpected(protocol::GifExportError::invalidRequest);
  struct stat source {};
  // lstat reports a link as a link, so a source that is a symbolic link fails the regular-file
  // test.
  if (::lstat(r.source_path.c_str(), &source) != 0 || !S_ISREG(source.st_mode)) return refused;
  if (source.st_size < 1 || source.st_size > kMaxSourceBytes) return refused;
  struct stat folder {};
  if (::lstat(folder_of(r.output_path).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return refused;
  // This refuses early, but a file can still appear afterwards; O_EXCL at the open and
  // RENAME_NOREPLACE at the move cover that interval.
  if (exists_unfollowed(r.output_path) || exists_unfollowed(temporary)) return refused;
  return {};
}

// The size shown on screen: the stored rectangle through the display transform.
std::expected<gif_policy::FrameSize, protocol::GifExportError> displayed_size(const native::media::ProbedStream& s) {
  // The four corners of the stored rectangle are transformed and their bounding box measured.
  // Translation is left out because it cancels in max minus min. For 1920×1080 with a=0, b=1,
  // c=-1, d=0, xs spans -1080 to 0 and ys spans 0 to 1920, giving 1080×1920.
  const auto& t = s.transform;
  const double w = static_cast<double>(s.width);
  const double h = static_cast<double>(s.height);
  const double xs[] = {0, t.a * w, t.c * h, t.a * w + t.c * h};
  const double ys[] = {0, t.b * w, t.d * h, t.b * w + t.d * h};
  const auto [x0, x1] = std::minmax_element(std::begin(xs), std::end(xs));
  const auto [y0, y1] = std::minmax_element(std::begin(ys), std::end(ys));
  return gif_policy::output_size(static_cast<std::int64_t>(std::round(std::abs(*x1 - *x0))),
                                 static_cast<std::int64_t>(std::round(std::abs(*y1 - *y0))));
}

}  // namespace

// Staying in the output's folder matters for the last step, because a rename cannot cross file
// systems.
std::string temporary_output_path(const std::string& output_path) {
  std::string id = core::Uuid::v4().to_string();
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return folder_of(output_path) + "/.velmora-gif-write-" + id + ".gif";
}

void remove_temporary_artifacts(const std::string& temporary_path) {
  ::unlink(temporary_path.c_str());
  // The unlink above may find nothing, as after a successful rename, and the scan for leftovers
  // goes ahead regardless.
  const std::string folder = folder_of(temporary_path);
  // For ".velmora-gif-write-X.gif" the prefix is "..velmora-gif-write-X.gif-", so files of another
  // export, with another UUID, do not match.
  const std::string prefix = "." + name_of(temporary_path) + "-";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    struct stat st {};
    // Links and folders that carry the prefix are left alone.
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    ::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

protocol::NativeResult<core::json::Json> LocalGifExporter::export_gif(const GifExportRequest& request) const {
  auto validated = request.validated();
  if (!validated) return std::unexpected(protocol::NativeFailure{validated.error()});
  auto payload = run(*validated);
  if (!payload) return std::unexpected(protocol::NativeFailure{payload.error()});
  return payload->to_json();
}

std::expected<VideoEditExportPayload, protocol::GifExportError> LocalGifExporter::run(
    const ValidatedGifExportRequest& request) const {
  const std::string temporary = temporary_output_path(request.output_path);
  // A refusal here returns before anything is created, so it skips both the cleanup and the log
  // line below.
  if (auto checked = validate_filesystem(request, temporary); !checked) return std::unexpected(checked.error());

  // Wrapping the steps in a lambda lets each early return still reach the cleanup after it.
  const auto work = [&]() -> std::expected<VideoEditExportPayload, protocol::GifExportError> {
    const auto media = probe_->probe(request.source_path);
    if (!media) return std::unexpected(protocol::GifExportError::invalidMedia);
    const auto duration = media->duration_seconds;
    if (!duration || !std::isfinite(*duration) || !(*duration > 0)) return std::unexpected(protocol::GifExportError::invalidMedia);
    auto delays = gif_policy::frame_delays_cs(*duration);
    if (!delays) return std::unexpected(delays.error());
    const auto video = std::ranges::find(media->streams, native::media::StreamKind::video,
                                         &native::media::ProbedStream::kind);
    if (video == media->streams.end()) return std::unexpected(protocol::GifExportError::invalidMedia);
    const auto size = displayed_size(*video);
    if (!size) return std::unexpected(size.error());

    // O_EXCL makes the open fail if the name has been taken since the check, even by a link.
    core::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return std::unexpected(protocol::GifExportError::exportFailed);
    const GifEncodeJob job{request.source_path, *size, *delays};
    const auto frames = encoder_->encode(job, fd.get());
    if (!frames) return std::unexpected(frames.error());
    // release gives up ownership first, so the destructor cannot close the descriptor a second
    // time, and a write error reported only at close still fails the export.
    if (::close(fd.release()) != 0) return std::unexpected(protocol::GifExportError::exportFailed);

    // Every delay is whole centiseconds, so the total in milliseconds is exact.
    const std::int64_t duration_ms = 10 * std::accumulate(delays->begin(), delays->end(), std::int64_t{0});
    struct stat written {};
    if (::lstat(temporary.c_str(), &written) != 0 || !S_ISREG(written.st_mode) || written.st_size <= 0)
      return std::unexpected(protocol::GifExportError::exportFailed);
    // Checked before the read-back, so an oversized file is never handed to the reader.
    if (written.st_size > kMaxGifBytes) return std::unexpected(protocol::GifExportError::outputTooLarge);
    const auto back = reader_->read(temporary);
    if (!back) return std::unexpected(protocol::GifExportError::exportFailed);
    // The size is compared with what the encoder says it wrote, not with the job's size, which is
    // only the largest allowed.
    if (back->delays_cs != *delays || back->width != frames->width || back->height != frames->height ||
        !back->loops_forever)
      return std::unexpected(protocol::GifExportError::exportFailed);

    // renameat2 refuses to replace whatever appeared at the output meanwhile;
    // a file system without it fails the export rather than risk a replace.
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, request.output_path.c_str(), RENAME_NOREPLACE) != 0)
      return std::unexpected(protocol::GifExportError::exportFailed);
    // A rename keeps the same file, so the size measured on the temporary holds for the output.
    // The duration is the sum of the GIF's delays, not the probed length: three delays of 10 give
    // 300 ms.
    return VideoEditExportPayload{request.output_path, duration_ms, frames->width, frames->height, written.st_size};
  };

  auto result = work();
  remove_temporary_artifacts(temporary);
  if (!result) core::log::line("gif_export_failed", {{"error", std::to_string(static_cast<int>(result.error()))}});
  return result;
}

}  // namespace velmora::native::media_exports::blocking
