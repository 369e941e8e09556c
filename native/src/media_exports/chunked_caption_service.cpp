/*
 * Runs a transcription in two layers: transcribe owns the file names, the work folder and the
 * published result, while recognize does the audio work and returns a record. Expected outcomes
 * come back from recognize as statuses and faults as failures, and transcribe writes a result file
 * for both. The work folder has to exist before recognize puts its chunk file there and must last
 * until publish has moved the finished file out of it. State that changes during a call is held in
 * locals, not in the service.
 */
#include "media_exports/chunked_caption_service.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>

#include "core/log.h"
#include "core/try.h"
#include "core/unique_fd.h"
#include "media_exports/caption_chunks.h"
#include "media_exports/caption_segmentation.h"
#include "video_edit_models/edit_enums.h"

namespace velmora::native::media_exports {

namespace {

using protocol::NativeFailure;
using protocol::NativeResult;
using protocol::UnexpectedError;
using protocol::VideoEditExportError;
using video_edit_models::ValidatedVideoEditExportRequest;
using video_edit_models::VideoEditAudioRole;

std::unexpected<NativeFailure> fails(VideoEditExportError e) { return std::unexpected(NativeFailure{e}); }

// The error number comes in as an argument so that errno is read before logging can change it.
std::unexpected<NativeFailure> platform_failure(std::string_view call, int error) {
  core::log::line("caption-file-failed", {{"call", std::string(call)}, {"errno", std::to_string(error)}});
  return std::unexpected(NativeFailure{UnexpectedError{std::string(call)}});
}

bool accepted_language(const std::string& language) { return language == "en-US" || language == "zh-CN"; }

std::optional<VideoEditAudioRole> role_of(const std::string& role) {
  for (const auto& [word, r] : video_edit_models::EnumWords<VideoEditAudioRole>::table) {
    if (word == role) return r;
  }
  return std::nullopt;
}

// Uses lstat so that a dangling link counts as existing. Errors other than ENOENT, such as a
// folder that may not be searched, count as existing too, which makes transcribe refuse instead of
// going on with an unknown state.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A slash at index 0 needs its own case, because the substring before it would be empty instead
  // of naming the root.
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Removes the work folder however the transcription ends; a failure to remove
// it cannot change the outcome any more.
class WorkFolder {
 public:
  explicit WorkFolder(std::string path) : path_(std::move(path)) {}
  ~WorkFolder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without a filesystem_error, which would end
    // the program if it left a destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  // Not copyable, because the first copy to end would remove the folder while the other still
  // stood for it.
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

 private:
  std::string path_;
};

NativeResult<void> write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted call wrote nothing, so the same range is tried again. A short write is no
    // error either: the loop goes on from the new offset.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return platform_failure("write", errno);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Written as a new file (never through a link or over an existing one),
// protected, flushed, then moved to a name that must not exist yet: the result
// file appears whole or not at all and never replaces a file that appeared
// meanwhile.
NativeResult<void> publish(const std::string& bytes, const std::string& written, const std::string& result) {
  {
    // The inner block closes the descriptor before the file is moved.
    const core::UniqueFd fd(::open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return platform_failure("open", errno);
    VELMORA_TRY_VOID(write_all(fd.get(), bytes));
    // The mode given to open is narrowed by the process's umask; this sets exactly 0600.
    if (::fchmod(fd.get(), 0600) != 0) return platform_failure("fchmod", errno);
    // Flushed before the move, so that a crash cannot leave the final name on a file whose content
    // never reached the disk.
    if (::fsync(fd.get()) != 0) return platform_failure("fsync", errno);
  }
  // A rename works only within one filesystem. That holds because the work folder is created
  // beside the result, both names sharing one stem.
  if (::renameat2(AT_FDCWD, written.c_str(), AT_FDCWD, result.c_str(), RENAME_NOREPLACE) != 0)
    return platform_failure("renameat2", errno);
  // Flushing the folder makes the new name itself durable. The result is already in place by now,
  // so a failure here is not reported.
  const core::UniqueFd folder(::open(folder_of(result).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
  return {};
}

}  // namespace

CaptionFiles caption_files(const std::string& output_path) {
  const std::size_t slash = output_path.rfind('/');
  const std::size_t dot = output_path.rfind('.');
  // A dot counts only after the last slash: "/s/exports/a.mp4" gives the stem "/s/exports/a",
  // while "/s.d/clip" has no extension and is kept whole.
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = has_extension ? output_path.substr(0, dot) : output_path;
  return CaptionFiles{stem + ".caption-work", stem + ".captions.json"};
}

protocol::NativeResult<core::json::Json> ChunkedCaptionService::transcribe(const ValidatedVideoEditExportRequest& request,
                                                                      const std::string& language,
                                                                      const std::string& role) const {
  // The role is checked here so that recognize can dereference role_of without testing it again.
  if (!accepted_language(language) || !role_of(role)) return fails(VideoEditExportError::invalidRequest);
  const CaptionFiles files = caption_files(request.output_url);
  if (exists(files.work_folder) || exists(files.result)) return fails(VideoEditExportError::invalidRequest);
  // Also catches a folder that appeared since the check above: mkdir then fails with EEXIST, and
  // the caller gets a platform failure instead of invalidRequest.
  if (::mkdir(files.work_folder.c_str(), 0700) != 0) return platform_failure("mkdir", errno);
  // Created only once mkdir has succeeded, so a folder that belongs to someone else is never
  // removed.
  const WorkFolder work(files.work_folder);

  auto recognized = recognize(request, language, role, files.work_folder);
  // Every failure of recognize, an unreadable source or a failed export included, becomes a
  // written result with status failed. The caller sees a successful reply carrying that status.
  const CaptionResultDTO result = recognized ? std::move(*recognized) : CaptionResultDTO::ended(CaptionStatus::failed);
  if (!recognized) core::log::line("caption-recognition-failed");

  auto bytes = core::json::write(result.to_json());
  if (!bytes) return std::unexpected(NativeFailure{UnexpectedError{"caption result encoding"}});
  const std::int64_t duration = request.request.project.source.duration_ms;
  // A cue may end exactly at the recording's duration, but not 1 ms later.
  const bool past_end = std::any_of(result.cues.begin(), result.cues.end(),
                                    [&](const CaptionCueDTO& c) { return c.end_ms > duration; });
  // Both checks come before publish, so a refused result leaves no file behind. Cue texts alone
  // take at most 2048 x 200 x 4 = 1638400 bytes as plain UTF-8, below the limit of 2097152.
  if (bytes->size() > kLargestResultBytes || past_end) return fails(VideoEditExportError::invalidMedia);
  VELMORA_TRY_VOID(publish(*bytes, files.work_folder + "/result.json", files.result));
  return CaptionSummaryDTO{result.status, static_cast<std::int64_t>(result.cues.size())}.to_json();
}

protocol::NativeResult<CaptionResultDTO> ChunkedCaptionService::recognize(const ValidatedVideoEditExportRequest& request,
                                                                     const std::string& language,
                                                                     const std::string& role,
                                                                     const std::string& work_folder) const {
  const video_edit_models::VideoEditSourceDTO& source = request.request.project.source;
  const std::int64_t duration = source.duration_ms;
  // Exactly two hours is still accepted. This check and the recogniser's come before the audio is
  // opened, so a missing model is reported even when the source could not be read.
  if (duration > kLongestCaptionedMs) return CaptionResultDTO::ended(CaptionStatus::tooLong);
  const std::shared_ptr<const SpeechRecognizer> recognizer = recognizers_(language);
  if (!recognizer || !recognizer->is_available()) return CaptionResultDTO::ended(CaptionStatus::modelUnavailable);

  auto loaded = audio_->audio_track_count(request.source_url);
  if (!loaded) return fails(VideoEditExportError::invalidMedia);
  const std::size_t track_count = *loaded;
  // The file and the request must agree on the number of tracks, because the index taken from the
  // request is used on the file.
  if (track_count == 0 || track_count != source.audio_tracks.size()) return fails(VideoEditExportError::invalidMedia);
  const VideoEditAudioRole wanted = *role_of(role);
  const auto listed = std::find_if(source.audio_tracks.begin(), source.audio_tracks.end(),
                                   [&](const auto& t) { return t.role == wanted; });
  // With two tracks, indexes 0 and 1 pass, while -1 and 2 are refused.
  if (listed == source.audio_tracks.end() || listed->source_track_index < 0 ||
      static_cast<std::size_t>(listed->source_track_index) >= track_count)
    return fails(VideoEditExportError::invalidMedia);
  const auto track = static_cast<std::size_t>(listed->source_track_index);

  // Tested after the track checks, so a recording without length but with a wrong track list is
  // still invalidMedia, not noSpeech.
  if (duration <= 0) return CaptionResultDTO::ended(CaptionStatus::noSpeech);

  // One name serves every chunk in turn. Each pass removes the file at its end, so at most one
  // chunk lies on disk; after an early return the work folder's removal takes it away.
  const std::string chunk_file = work_folder + "/chunk.m4a";
  std::vector<CaptionCueDTO> cues;
  for (const CaptionChunk& chunk : caption_chunks(duration)) {
    if (!audio_->export_chunk(request.source_url, track, chunk.audio_start_ms, chunk.audio_end_ms, chunk_file))
      return fails(VideoEditExportError::exportFailed);
    if (::chmod(chunk_file.c_str(), 0600) != 0) return platform_failure("chmod", errno);
    auto samples = audio_->speech_samples(chunk_file);
    if (!samples) return fails(VideoEditExportError::exportFailed);
    auto heard = recognize_chunk(std::move(*samples), *recognizer, recognition_timeout_);
    if (!heard) {
      core::log::line("caption-chunk-unrecognized", {{"startMs", std::to_string(chunk.start_ms)}});
      // One unrecognised chunk ends the whole run, and the cues gathered from earlier chunks are
      // dropped.
      return CaptionResultDTO::ended(CaptionStatus::failed);
    }
    // Words are grouped chunk by chunk, so no cue spans two chunks, and the length and pause rules
    // start afresh with each one.
    for (CaptionCueDTO& cue : caption_cues(words_in_chunk(chunk, *heard), language)) cues.push_back(std::move(cue));
    // Tested inside the loop so that an overfull transcription stops early; exactly 2048 cues
    // still pass.
    if (cues.size() > kMostCues) return CaptionResultDTO::ended(CaptionStatus::tooLong);
    if (::unlink(chunk_file.c_str()) != 0) return platform_failure("unlink", errno);
  }
  if (cues.empty()) return CaptionResultDTO::ended(CaptionStatus::noSpeech);
  return CaptionResultDTO{1, CaptionStatus::ready, std::move(cues)};
}

}  // namespace velmora::native::media_exports
