/*
 * Turns interaction events into lines and back, and moves loaded events from recording time to
 * output time. The recorder applies is_valid before writing and load_interaction_events applies it
 * after decoding, so changing that rule also changes which existing files load. Loading goes from
 * descriptor checks through a bounded read and a split into lines to decoding in order.
 * map_to_output relies on ascending times, which loading enforces, because it searches by time.
 */
#include "recording/interaction_event_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/unique_fd.h"
#include "recording/interaction_shortcut_privacy.h"
#include "video_edit_models/edit_numbers.h"

namespace velmora::native::recording {
namespace {

protocol::NativeFailure refused() { return protocol::VideoEditExportError::invalidProject; }

protocol::NativeFailure read_failure(const char* call, int error) {
  core::log::line("interaction-events-unreadable", {{"call", call}, {"errno", std::to_string(error)}});
  return protocol::UnexpectedError{std::string(call) + ": " + std::strerror(error)};
}

std::int64_t timestamp_of(const InteractionEventDTO& e) { return e.timestamp_ms(); }

void set_timestamp(InteractionEventDTO& e, std::int64_t t) {
  std::visit([t](auto& event) { event.timestamp_ms = t; }, e.event);
}

bool is_fraction(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }

}  // namespace

namespace InteractionEventFile {

bool is_valid(const InteractionEventDTO& event) {
  if (event.timestamp_ms() < 0) return false;
  if (const auto* shortcut = std::get_if<InteractionShortcutEvent>(&event.event))
    return InteractionShortcutPrivacy::is_valid(shortcut->keys);
  // The lambda is compiled for every alternative, so the requires test picks those with
  // coordinates; the last return is there for shortcuts, which were answered above.
  return std::visit(
      [](const auto& e) {
        if constexpr (requires { e.x; }) return is_fraction(e.x) && is_fraction(e.y);
        return false;
      },
      event.event);
}

std::string line(const InteractionEventDTO& event) {
  auto text = core::json::write(event.to_json(), {.escape_slash = true});
  // An event that cannot be serialised gives an empty string, which the recorder takes as nothing
  // to write.
  if (!text) return {};
  *text += '\n';
  return std::move(*text);
}

}  // namespace InteractionEventFile

namespace blocking {

protocol::NativeResult<std::vector<InteractionEventDTO>> load_interaction_events(const std::string& path) {
  // The checks and the read go through one descriptor, so the file that was
  // checked is the file that is read.
  const core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    // O_NOFOLLOW makes a link at the end of the path fail with ELOOP, which counts as a bad
    // project, not a failed read.
    if (errno == ELOOP) return std::unexpected(refused());
    return std::unexpected(read_failure("open", errno));
  }
  struct stat file{};
  if (::fstat(fd.get(), &file) != 0) return std::unexpected(read_failure("fstat", errno));
  // O_NONBLOCK lets a FIFO open without waiting for a writer, so it reaches this test and is
  // refused.
  if (!S_ISREG(file.st_mode) || file.st_size < 0 ||
      static_cast<std::uint64_t>(file.st_size) > kLargestInteractionFile)
    return std::unexpected(refused());

  // Never more than the limit plus one byte, however the file grows meanwhile.
  std::string bytes(static_cast<std::size_t>(file.st_size) + 1, '\0');
  std::size_t held = 0;
  // A read may return less than was asked for, so this goes on until end of file or a full buffer.
  while (held < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + held, bytes.size() - held);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(read_failure("read", errno));
    }
    if (got == 0) break;
    held += static_cast<std::size_t>(got);
  }
  if (held > kLargestInteractionFile) return std::unexpected(refused());
  const std::string_view content(bytes.data(), held);
  const std::size_t last_feed = content.rfind('\n');
  const std::string_view complete = last_feed == std::string_view::npos ? std::string_view{}
                                                                         : content.substr(0, last_feed + 1);

  // Every refusal is the same answer and there is no partial result, so the
  // cheap limits are checked over all lines before any line is decoded.
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < complete.size();) {
    const std::size_t end = complete.find('\n', start);
    const std::string_view text = complete.substr(start, end - start);
    start = end + 1;
    if (text.empty()) continue;
    // The length leaves out the line feed, and the blank lines skipped above do not count as
    // events.
    if (text.size() > kLongestInteractionLine || lines.size() >= static_cast<std::size_t>(kMostInteractionEvents))
      return std::unexpected(refused());
    lines.push_back(text);
  }

  std::vector<InteractionEventDTO> events;
  events.reserve(lines.size());
  std::int64_t previous = 0;
  for (const std::string_view text : lines) {
    auto json = core::json::parse_strict(text);
    if (!json) return std::unexpected(refused());
    auto event = InteractionEventDTO::from_json(*json, "");
    if (!event) return std::unexpected(refused());
    // Equal times pass, since several events can share a millisecond: 5, 5, 9 is accepted and 5, 4
    // is refused.
    if (event->timestamp_ms() < previous || !InteractionEventFile::is_valid(*event))
      return std::unexpected(refused());
    previous = event->timestamp_ms();
    events.push_back(std::move(*event));
  }
  return events;
}

}  // namespace blocking

std::vector<InteractionEventDTO> map_to_output(std::span<const InteractionEventDTO> events,
                                               std::span<const video_edit_models::VideoEditClipDTO> clips) {
  namespace m = video_edit_models;
  const auto earlier = [](const InteractionEventDTO& e, std::int64_t t) { return timestamp_of(e) < t; };
  std::vector<InteractionEventDTO> out;
  std::int64_t clip_start = 0;
  for (const auto& clip : clips) {
    const std::int64_t length = m::output_length(clip.source_end_ms - clip.source_start_ms, clip.rate).value_or(0);
    // The range is half open: for a clip from 1,000 to 2,000, an event at 2,000 is left to a clip
    // that starts there.
    for (auto it = std::lower_bound(events.begin(), events.end(), clip.source_start_ms, earlier);
         it != events.end() && timestamp_of(*it) < clip.source_end_ms; ++it) {
      const std::int64_t offset = m::output_length(timestamp_of(*it) - clip.source_start_ms, clip.rate).value_or(0);
      InteractionEventDTO moved = *it;
      // Rounding may put a late event at the clip's very end, which is the next clip's first
      // millisecond. With clip_start 1,000, length 500 and offset 500, the event lands at 1,499.
      set_timestamp(moved, clip_start + std::min(offset, length - 1));
      out.push_back(std::move(moved));
    }
    clip_start += length;
  }
  // Events held back to the same last millisecond keep their source order because the sort is
  // stable.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return timestamp_of(a) < timestamp_of(b); });
  return out;
}

}  // namespace velmora::native::recording
