/*
 * Builds one media file out of recorded segments or separate track files. The merges check their
 * arguments and the output name, inspect the inputs, and describe the result as slots, each
 * listing the streams to take from its inputs. When a single input already is the wanted result it
 * is shared whole; otherwise the slots are joined into a temporary file that is synced and moved
 * into place. Errors travel back as values, and success carries the size read from the finished
 * output. Calls share nothing but the media object.
 */
#include "recording/recording_merger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "core/unique_fd.h"
#include "core/uuid.h"

namespace velmora::native::recording {

using media::StreamKind;

namespace {

// Uses lstat, so a dangling link counts as an item. An error other than ENOENT, such as a folder
// that may not be searched, also counts as existing: when in doubt the output name is refused.
bool item_exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// lstat describes the link itself, so a link to a regular file gives false, as does a missing
// path.
bool regular_non_link(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Syncing the file covers its contents, not its name; the folder entry needs its own sync to
// survive a power loss. This is best effort: the output is already in place, so a failure is not
// reported.
void sync_folder(const std::string& folder) {
  const core::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

// Moves the finished file to its final name; never over an item already there.
bool publish(const std::string& temporary, const std::string& output) {
  // The existence test and the move are one step in the kernel, so an item that appears after the
  // caller's item_exists check is still not overwritten.
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, output.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL and ENOSYS mean the flag or the call is not supported, so the link route is worth a
  // try. Another error, such as EEXIST, is a final refusal.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without exchange flags still has hard links, which never replace either.
  if (::link(temporary.c_str(), output.c_str()) != 0) return false;
  ::unlink(temporary.c_str());
  return true;
}

// Runs `fill` on a fresh private file beside `output`, syncs it and gives it the
// final name. A failure leaves nothing behind under either name.
template <class Fill>
MergeResult<std::int64_t> write_through_temporary(const std::string& output, Fill fill) {
  const std::filesystem::path out(output);
  const std::string folder = out.parent_path().string();
  // The temporary file sits in the output's own folder because neither a rename nor a hard link
  // can cross file systems. For screen.mp4 the name is .screen.mp4., a fresh UUID, then .partial.
  const std::string temporary =
      (out.parent_path() / ("." + out.filename().string() + "." + core::Uuid::v4().to_string() + ".partial")).string();
  // O_EXCL guarantees that the file was created here, so the unlink on the failure path cannot
  // remove somebody else's file. Mode 0600 keeps the unfinished recording to its owner.
  core::UniqueFd fd(::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(RecordingMergeError::exportFailed);
  MergeResult<void> filled = fill(fd.get());
  // The sync has to come before the move. In the other order a crash could leave the final name on
  // a file whose data never reached the disk.
  if (filled && ::fsync(fd.get()) != 0) filled = std::unexpected(RecordingMergeError::exportFailed);
  // Assigning an empty descriptor closes the file before it gets its final name.
  fd = core::UniqueFd();
  // The move is tried only after a successful fill and sync.
  if (!filled || !publish(temporary, output)) {
    ::unlink(temporary.c_str());
    // If filled still holds success here, it was the move that failed, which counts as
    // exportFailed. Otherwise the earlier error is passed on.
    return std::unexpected(filled ? RecordingMergeError::exportFailed : filled.error());
  }
  sync_folder(folder);
  return RecordingMerger::validated_file_size(output);
}

// Sorts the media layer's errors by what they say about the merge: unusable input, a track that is
// not there, or output that could not be produced. The last group leaves the switch and shares the
// final return.
MergeResult<void> join_error(MergeMediaError e) {
  switch (e) {
    case MergeMediaError::openFailed:
    case MergeMediaError::emptySlot: return std::unexpected(RecordingMergeError::invalidSegment);
    case MergeMediaError::missingTrack: return std::unexpected(RecordingMergeError::compositionFailed);
    case MergeMediaError::parametersDiffer:
    case MergeMediaError::writeFailed: break;
  }
  return std::unexpected(RecordingMergeError::exportFailed);
}

}  // namespace

std::int64_t count_streams(const MediaFileInfo& info, StreamKind kind) {
  return std::ranges::count_if(info.streams, [&](const MediaStreamInfo& s) { return s.kind == kind; });
}

// Each segment starts where the one before it ended: durations 2.0 and 3.5 give the insertions {0,
// 2.0} and {2.0, 3.5}. An empty list, or a duration that is zero, negative, infinite or NaN,
// yields an error and no plan.
MergeResult<RecordingMergePlan> RecordingMergePlan::make(const std::vector<double>& segment_durations) {
  if (segment_durations.empty()) return std::unexpected(RecordingMergeError::noSegments);
  RecordingMergePlan plan;
  double cursor = 0;
  for (const double d : segment_durations) {
    if (!std::isfinite(d) || !(d > 0)) return std::unexpected(RecordingMergeError::invalidSegment);
    plan.insertions.push_back({cursor, d});
    cursor += d;
  }
  return plan;
}

// Doubles as the last check on a finished output, so a missing file, a link and an empty file are
// all reported as exportFailed.
MergeResult<std::int64_t> RecordingMerger::validated_file_size(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
    return std::unexpected(RecordingMergeError::exportFailed);
  return static_cast<std::int64_t>(st.st_size);
}

// The result has one entry per segment in the same order, which lets callers use one index for
// both lists. The first unusable segment ends the read.
MergeResult<std::vector<MediaFileInfo>> RecordingMerger::read_segments(const std::vector<std::string>& segments) const {
  std::vector<MediaFileInfo> infos;
  std::vector<double> durations;
  for (const auto& path : segments) {
    // A link could lead anywhere: a segment is only ever the file itself.
    if (!regular_non_link(path)) return std::unexpected(RecordingMergeError::invalidSegment);
    auto info = media_->inspect(path);
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // durations.
    if (!info || !info->duration_seconds || !(*info->duration_seconds > 0))
      return std::unexpected(RecordingMergeError::invalidSegment);
    durations.push_back(*info->duration_seconds);
    infos.push_back(std::move(*info));
  }
  // Only the plan's checks are wanted here, and its insertions are dropped. It adds the test for
  // an infinite duration, which passes the comparison above.
  auto plan = RecordingMergePlan::make(durations);
  if (!plan) return std::unexpected(plan.error());
  return infos;
}

MergeResult<std::int64_t> RecordingMerger::write_joined(const std::vector<JoinSlot>& slots, JoinContainer container,
                                                        const std::string& output,
                                                        bool reencode_after_failed_copy) const {
  return write_through_temporary(output, [&](int fd) -> MergeResult<void> {
    auto joined = media_->join(slots, container, fd);
    // Only errors about the output or differing parameters are worth a second attempt. An input
    // that would not open or a missing track would fail again with the same slots.
    if (!joined && reencode_after_failed_copy &&
        (joined.error() == MergeMediaError::writeFailed || joined.error() == MergeMediaError::parametersDiffer)) {
      // The copy's partial output goes first: the new join starts an empty file.
      if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
        return std::unexpected(RecordingMergeError::exportFailed);
      joined = media_->reencode(slots, container, fd);
    }
    if (!joined) return join_error(joined.error());
    return {};
  });
}

MergeResult<std::int64_t> RecordingMerger::merge_video_track(const std::vector<std::string>& segments,
                                                             const std::string& output,
                                                             std::int64_t video_track_index) const {
  if (segments.empty()) return std::unexpected(RecordingMergeError::noSegments);
  // An early refusal that saves inspecting and joining the segments. The move at the end still
  // guards against a name taken in the meantime.
  if (item_exists(output)) return std::unexpected(RecordingMergeError::exportFailed);
  auto infos = read_segments(segments);
  if (!infos) return std::unexpected(infos.error());
  // A lone segment that holds nothing but this track already is the track
  // file: it shares the segment's blocks instead of taking its size again.
  if (segments.size() == 1 && video_track_index == 0 && infos->front().streams.size() == 1 &&
      infos->front().streams.front().kind == StreamKind::video)
    return clone_or_copy_media(segments[0], output);
  std::vector<JoinSlot> slots;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    // The index counts video streams only, from zero, so in a file holding audio then video the
    // video is number 0. Every segment must have that track; one without it fails the whole merge.
    if (video_track_index < 0 || video_track_index >= count_streams((*infos)[i], StreamKind::video))
      return std::unexpected(RecordingMergeError::missingVideo);
    slots.push_back({{{segments[i], StreamKind::video, video_track_index}}});
  }
  return write_joined(slots, JoinContainer::mp4, output);
}

MergeResult<std::int64_t> RecordingMerger::merge_audio(const std::vector<std::string>& segments,
                                                       const std::string& output,
                                                       std::int64_t audio_track_index) const {
  if (segments.empty() || audio_track_index < 0) return std::unexpected(RecordingMergeError::noSegments);
  if (item_exists(output)) return std::unexpected(RecordingMergeError::exportFailed);
  auto infos = read_segments(segments);
  if (!infos) return std::unexpected(infos.error());
  std::vector<JoinSlot> slots;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    // Counts audio streams only, because the increment runs after the kind has matched. For video,
    // audio, audio and index 1, the first audio stream compares as 0 and the second as 1, so the
    // last stream is picked.
    std::int64_t seen = 0;
    const MediaStreamInfo* track = nullptr;
    for (const auto& s : (*infos)[i].streams)
      if (s.kind == StreamKind::audio && seen++ == audio_track_index) track = &s;
    if (track == nullptr) return std::unexpected(RecordingMergeError::compositionFailed);
    // A track may leave its duration unstated, and then the segment's own checked duration has to
    // do. Only a stated duration that is not positive is refused.
    if (track->duration_seconds && !(*track->duration_seconds > 0))
      return std::unexpected(RecordingMergeError::invalidSegment);
    slots.push_back({{{segments[i], StreamKind::audio, audio_track_index}}});
  }
  // This is the one merge that asks for the fully encoded second attempt.
  return write_joined(slots, JoinContainer::m4a, output, true);
}

MergeResult<std::int64_t> RecordingMerger::merge_share_video(const std::vector<std::string>& segments,
                                                             const std::vector<std::int64_t>& audio_track_indices,
                                                             const std::string& output) const {
  // A set drops repeats, so a list such as {0, 0} shows up as a size of 1 against 2 and is refused
  // below.
  const std::set<std::int64_t> distinct(audio_track_indices.begin(), audio_track_indices.end());
  // An output that already exists is reported as invalidSegment here, while the track merges
  // answer exportFailed.
  if (segments.empty() || audio_track_indices.size() > 2 || distinct.size() != audio_track_indices.size() ||
      std::ranges::any_of(audio_track_indices, [](std::int64_t i) { return i < 0; }) ||
      std::ranges::find(segments, output) != segments.end() || item_exists(output))
    return std::unexpected(RecordingMergeError::invalidSegment);
  auto infos = read_segments(segments);
  if (!infos) return std::unexpected(infos.error());
  if (segments.size() == 1) {
    const auto& only = infos->front();
    const std::int64_t audio = count_streams(only, StreamKind::audio);
    // A lone segment can be shared whole only if the list names all its audio streams in file
    // order. With two audio streams {0, 1} qualifies, while {1, 0} and {0} need a real join, as
    // does a segment with a second video stream.
    bool all_in_order = static_cast<std::int64_t>(audio_track_indices.size()) == audio;
    for (std::size_t k = 0; all_in_order && k < audio_track_indices.size(); ++k)
      all_in_order = audio_track_indices[k] == static_cast<std::int64_t>(k);
    if (count_streams(only, StreamKind::video) == 1 && all_in_order) return clone_or_copy_media(segments[0], output);
  }
  std::vector<JoinSlot> slots;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (count_streams((*infos)[i], StreamKind::video) == 0) return std::unexpected(RecordingMergeError::missingVideo);
    // Every slot has the same layout: the video first, then the audio tracks in the order the
    // caller listed them.
    JoinSlot slot{{{segments[i], StreamKind::video, 0}}};
    const std::int64_t audio = count_streams((*infos)[i], StreamKind::audio);
    for (const std::int64_t k : audio_track_indices) {
      // Negative indices were refused at the top, so only the upper bound is left to test.
      if (k >= audio) return std::unexpected(RecordingMergeError::compositionFailed);
      slot.picks.push_back({segments[i], StreamKind::audio, k});
    }
    slots.push_back(std::move(slot));
  }
  return write_joined(slots, JoinContainer::mp4, output);
}

MergeResult<std::int64_t> RecordingMerger::merge_share_video_from_tracks(const std::string& screen,
                                                                         const std::vector<std::string>& audio_files,
                                                                         const std::string& output) const {
  // Comparing paths through a set catches an audio file listed twice and an output that is also
  // one of the inputs.
  const std::set<std::string> distinct(audio_files.begin(), audio_files.end());
  if (output == screen || audio_files.size() > 2 || distinct.size() != audio_files.size() ||
      distinct.contains(output))
    return std::unexpected(RecordingMergeError::invalidSegment);
  if (item_exists(output)) return std::unexpected(RecordingMergeError::exportFailed);
  if (!regular_non_link(screen)) return std::unexpected(RecordingMergeError::invalidSegment);
  auto screen_info = media_->inspect(screen);
  // The screen file must hold exactly one video stream and no audio, so that the only sound in the
  // result comes from the listed files.
  if (!screen_info || count_streams(*screen_info, StreamKind::video) != 1 ||
      count_streams(*screen_info, StreamKind::audio) != 0 || !screen_info->duration_seconds ||
      !(*screen_info->duration_seconds > 0))
    return std::unexpected(RecordingMergeError::invalidSegment);
  if (audio_files.empty()) return clone_or_copy_media(screen, output);
  // A single slot holds all the picks: these files each span the whole session, so they are laid
  // side by side, not end to end as segments are.
  JoinSlot slot{{{screen, StreamKind::video, 0}}};
  for (const auto& path : audio_files) {
    // An unusable audio file gives compositionFailed, whereas an unusable screen file gives
    // invalidSegment.
    if (!regular_non_link(path)) return std::unexpected(RecordingMergeError::compositionFailed);
    auto info = media_->inspect(path);
    if (!info || count_streams(*info, StreamKind::audio) != 1 || count_streams(*info, StreamKind::video) != 0)
      return std::unexpected(RecordingMergeError::compositionFailed);
    slot.picks.push_back({path, StreamKind::audio, 0});
  }
  return write_joined({slot}, JoinContainer::mp4, output);
}

// Repeats the checks on source and output that the merges have already made, because callers can
// also reach it directly.
MergeResult<std::int64_t> RecordingMerger::clone_or_copy_media(const std::string& source,
                                                               const std::string& output) const {
  if (!regular_non_link(source)) return std::unexpected(RecordingMergeError::invalidSegment);
  if (item_exists(output)) return std::unexpected(RecordingMergeError::exportFailed);
  if (!media_->share_file(source, output)) return std::unexpected(RecordingMergeError::exportFailed);
  return validated_file_size(output);
}

}  // namespace velmora::native::recording
