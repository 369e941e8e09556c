#include "recording/interaction_event_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/log.h"
#include "core/unique_fd.h"
#include "video_edit_models/edit_numbers.h"

namespace velmora::native::recording {
namespace {

cli::NativeFailure refused() { return video_edit::VideoEditExportError::invalidProject; }

cli::NativeFailure read_failure(const char* call, int error) {
  core::log::line("interaction-events-unreadable", {{"call", call}, {"errno", std::to_string(error)}});
  return cli::UnexpectedError{std::string(call) + ": " + std::strerror(error)};
}

std::int64_t timestamp_of(const InteractionEventDTO& e) { return e.timestamp_ms(); }

void set_timestamp(InteractionEventDTO& e, std::int64_t t) {
  std::visit([t](auto& event) { event.timestamp_ms = t; }, e.event);
}

}  // namespace

namespace blocking {

cli::NativeResult<std::vector<InteractionEventDTO>> load_interaction_events(const std::string& path) {
  const core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    if (errno == ELOOP || errno == ENOENT || errno == ENOTDIR) return std::unexpected(refused());
    return std::unexpected(read_failure("open", errno));
  }
  struct stat file{};
  if (::fstat(fd.get(), &file) != 0 || !S_ISREG(file.st_mode) ||
      static_cast<std::uint64_t>(file.st_size) > kLargestInteractionFile)
    return std::unexpected(refused());

  // Never more than the limit plus one byte, however the file grows meanwhile.
  std::string bytes(static_cast<std::size_t>(file.st_size) + 1, '\0');
  std::size_t held = 0;
  while (held < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + held, bytes.size() - held);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(read_failure("read", errno));
    }
    if (got == 0) break;
    held += static_cast<std::size_t>(got);
  }
  bytes.resize(held);
  if (bytes.size() > kLargestInteractionFile) return std::unexpected(refused());

  std::vector<InteractionEventDTO> events;
  std::size_t line_number = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string_view line(bytes.data() + start, end - start);
    ++line_number;
    start = end + 1;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    auto json = core::json::parse_strict(line);
    if (!json) return std::unexpected(cli::UnexpectedError{"interaction event line " + std::to_string(line_number)});
    auto event = InteractionEventDTO::from_json(*json, "");
    if (!event)
      return std::unexpected(cli::UnexpectedError{"interaction event line " + std::to_string(line_number) + ": " +
                                                  event.error().message()});
    events.push_back(std::move(*event));
  }
  return events;
}

}  // namespace blocking

std::vector<InteractionEventDTO> map_to_output(std::span<const InteractionEventDTO> events,
                                               std::span<const video_edit_models::VideoEditClipDTO> clips) {
  namespace m = video_edit_models;
  std::vector<InteractionEventDTO> out;
  std::int64_t clip_start = 0;
  for (const auto& clip : clips) {
    const std::int64_t length = m::output_length(clip.source_end_ms - clip.source_start_ms, clip.rate).value_or(0);
    for (const auto& event : events) {
      const std::int64_t t = timestamp_of(event);
      if (t < clip.source_start_ms || t >= clip.source_end_ms) continue;
      const std::int64_t offset =
          m::output_length(t - clip.source_start_ms, clip.rate).value_or(0);
      InteractionEventDTO moved = event;
      set_timestamp(moved, clip_start + std::min(offset, length - 1));
      out.push_back(std::move(moved));
    }
    clip_start += length;
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return timestamp_of(a) < timestamp_of(b); });
  return out;
}

}  // namespace velmora::native::recording
