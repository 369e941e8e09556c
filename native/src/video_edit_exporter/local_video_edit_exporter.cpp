/*
 * Runs an edit export: checks the paths, writes the result to a temporary file beside the output,
 * verifies it, and moves it to its final name. export_edit holds the path checks, the cleanup and
 * the error conversion, so render_and_move can return from any step without removing the file
 * itself. Inside render_and_move the order matters: narration may replace the source, then come
 * building, copying or rendering, syncing, reading back and last the move. After the move no step
 * returns an error, so a finished output is not reported as failed.
 */
#include "video_edit_exporter/local_video_edit_exporter.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "core/log.h"
#include "core/unique_fd.h"
#include "core/uuid.h"
#include "video_edit_exporter/composition_rules.h"

namespace velmora::native::video_edit_exporter {
namespace {

using protocol::NativeFailure;
using protocol::NativeResult;
using video_edit_models::RecordingCodec;
using video_edit_models::VideoEditExportPayload;

// "clip.mp4" gives ".", "/clip.mp4" gives "/" and "/a/clip.mp4" gives "/a".
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the name. A
// leading dot starts no extension: ".clip" stays whole.
std::string stem_of(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// lstat also finds a symbolic link whose target is gone. An error other than ENOENT counts as
// existing, so an output path that cannot be examined is refused rather than taken as free.
bool exists_unfollowed(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::unexpected<NativeFailure> fail(VideoEditExportError error) { return std::unexpected(NativeFailure{error}); }

// Work errors keep their own export case; anything else (a platform read, the
// narration's own errors) is reported as exportFailed.
NativeFailure as_export_failure(const NativeFailure& failure) {
  if (std::holds_alternative<VideoEditExportError>(failure)) return failure;
  return NativeFailure{VideoEditExportError::exportFailed};
}

bool sync_folder(const std::string& folder) {
  core::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd && ::fsync(fd.get()) == 0;
}

}  // namespace

// Same folder as the output, because a rename cannot cross file systems.
std::string temporary_output_path(const std::string& output_path) {
  std::string id = core::Uuid::v4().to_string();
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return folder_of(output_path) + "/.velmora-export-" + stem_of(output_path) + "-" + id + ".mp4";
}

namespace blocking {

LocalVideoEditExporter::LocalVideoEditExporter(std::shared_ptr<const EditMedia> media,
                                               std::shared_ptr<const WrittenMediaReader> written,
                                               std::shared_ptr<const media_exports::NarrationAudioService> narration,
                                               InteractionEventLoader load_events)
    : media_(std::move(media)),
      written_(std::move(written)),
      narration_(std::move(narration)),
      load_events_(std::move(load_events)) {}

NativeResult<VideoEditExportPayload> LocalVideoEditExporter::export_edit(
    const video_edit_models::ValidatedVideoEditExportRequest& request) const {
  const std::string temporary = temporary_output_path(request.output_url);
  struct stat source {};
  if (::stat(request.source_url.c_str(), &source) != 0 || !S_ISREG(source.st_mode) || source.st_size <= 0)
    return fail(VideoEditExportError::invalidRequest);
  if (exists_unfollowed(request.output_url)) return fail(VideoEditExportError::invalidRequest);
  if (exists_unfollowed(temporary)) return fail(VideoEditExportError::invalidRequest);
  if (!exists_unfollowed(folder_of(request.output_url))) return fail(VideoEditExportError::invalidRequest);

  auto result = render_and_move(request, temporary);
  if (!result) {
    ::unlink(temporary.c_str());  // may not exist yet
    // Converted first, so the std::get below always finds a VideoEditExportError and cannot throw.
    const NativeFailure failure = as_export_failure(result.error());
    core::log::line("edit_export_failed",
                    {{"error", std::to_string(static_cast<int>(std::get<VideoEditExportError>(failure)))}});
    return std::unexpected(failure);
  }
  return result;
}

NativeResult<VideoEditExportPayload> LocalVideoEditExporter::render_and_move(
    const video_edit_models::ValidatedVideoEditExportRequest& request, const std::string& temporary) const {
  // A copy, so the narrated file can take the source's place while the caller's request keeps its
  // own.
  video_edit_models::ValidatedVideoEditExportRequest rendered = request;
  if (request.request.project.narration_audio) {
    auto narrated = narration_->prepare(request);
    if (!narrated) return std::unexpected(narrated.error());
    rendered.source_url = narrated->output_path;
  }

  auto built = build_composition(rendered, *media_, load_events_);
  if (!built) return std::unexpected(built.error());

  const auto& project = request.request.project;
  const RecordingCodec codec = project.source.codec.value_or(RecordingCodec::h264);
  // O_EXCL makes the open fail if the name has appeared since the check in export_edit.
  core::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return fail(VideoEditExportError::exportFailed);
  // target only borrows the descriptor; fd owns it until the release below.
  const RenderTarget target{fd.get(), temporary};

  bool copied = false;
  // Copying is tried only when neither frames nor clip audio change; if the samples cannot be
  // copied, the render below takes over.
  if (!requires_transcoding(project)) {
    auto copyable = media_->can_copy_clips(rendered.source_url, built->plan.insertions);
    if (!copyable) return std::unexpected(copyable.error());
    if (*copyable) {
      if (auto done = media_->copy(rendered.source_url, *built, target); !done) return std::unexpected(done.error());
      copied = true;
    }
  }
  if (!copied) {
    const RenderJob job{rendered.source_url, rendered.camera_url, &*built, codec};
    if (auto done = media_->render(job, target); !done) return std::unexpected(done.error());
  }
  // The move is the commit: the bytes must be on disk before the name is.
  if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) return fail(VideoEditExportError::exportFailed);

  // Read back by name after the descriptor is closed, and checked before the move, so a rejected
  // result stays under the temporary name and is unlinked by export_edit.
  auto written = written_->read(temporary);
  if (!written) return std::unexpected(written.error());
  auto payload = validate_output(*written, temporary, built->render_size, codec);
  if (!payload) return std::unexpected(payload.error());

  // renameat2 refuses to replace whatever appeared at the output meanwhile; a
  // file system without it fails the export rather than risk a replace.
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, request.output_url.c_str(), RENAME_NOREPLACE) != 0)
    return fail(VideoEditExportError::exportFailed);
  // Asks for the new name to reach the disk; the result is ignored because the output is already
  // in place.
  sync_folder(folder_of(request.output_url));
  payload->output_path = request.output_url;
  return payload;
}

}  // namespace blocking

}  // namespace velmora::native::video_edit_exporter
