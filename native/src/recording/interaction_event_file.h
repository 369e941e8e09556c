#pragma once
// Reading a recording's interaction-events.jsonl for the edit export, the rule
// that decides which events the file may hold, and carrying events from
// recording time onto the output timeline of the project's clips.
//
// The file: one compact JSON object per line, each ended by a line feed, times
// never decreasing; at most 400,000 lines of at most 2,048 bytes and 32 MiB in
// all. Bytes after the last line feed are an interrupted write and are ignored.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "protocol/native_failure.h"
#include "recording/interaction_event.h"
#include "video_edit_models/edit_source.h"

namespace velmora::native::recording {

inline constexpr std::uint64_t kLargestInteractionFile = 33'554'432;
inline constexpr std::size_t kLongestInteractionLine = 2'048;
inline constexpr std::int64_t kMostInteractionEvents = 400'000;

namespace InteractionEventFile {

inline constexpr const char* kFileName = "interaction-events.jsonl";

// A time of at least 0; a shortcut the privacy rule accepts; a position that
// is finite and inside 0..1 on both axes.
bool is_valid(const InteractionEventDTO& event);

// One event as its line: compact JSON, slashes escaped, and the line feed.
std::string line(const InteractionEventDTO& event);

}  // namespace InteractionEventFile

namespace blocking {

// The events in file order, all or nothing. A symbolic link, no regular file,
// more than 32 MiB, an over-long line, a 400,001st line, an undecodable line,
// a time going backwards or an event that is_valid refuses is invalidProject;
// a file that cannot be opened or read is an unexpected error.
protocol::NativeResult<std::vector<InteractionEventDTO>> load_interaction_events(const std::string& path);

}  // namespace blocking

// Events in ascending source time, re-timed per clip: an event inside a clip's
// source range lands at the clip's output start plus its scaled offset (never
// past the clip's last output millisecond); events outside every clip are
// dropped. Every clip takes the events of its own range, also when the clips
// are not in source order. The result is sorted by output time (stable for
// equal times).
std::vector<InteractionEventDTO> map_to_output(std::span<const InteractionEventDTO> events,
                                               std::span<const video_edit_models::VideoEditClipDTO> clips);

}  // namespace velmora::native::recording
