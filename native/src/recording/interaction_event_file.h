#pragma once
// Reading a recording's interaction-events.jsonl for the edit export, and
// carrying its events from recording time onto the output timeline of the
// project's clips.

#include <span>
#include <string>
#include <vector>

#include "cli/native_failure.h"
#include "recording/interaction_event.h"
#include "video_edit_models/edit_source.h"

namespace velmora::native::recording {

inline constexpr std::uint64_t kLargestInteractionFile = 33'554'432;

namespace blocking {

// The events in file order. A path that is a symbolic link or no regular file,
// or a file above 32 MiB, refuses the project (invalidProject); a read error or
// a line that does not decode is passed on as an unexpected error.
cli::NativeResult<std::vector<InteractionEventDTO>> load_interaction_events(const std::string& path);

}  // namespace blocking

// Events in ascending source time, re-timed per clip: an event inside a clip's
// source range lands at the clip's output start plus its scaled offset (never
// past the clip's last output millisecond); events outside every clip are
// dropped. The result is sorted by output time (stable for equal times).
std::vector<InteractionEventDTO> map_to_output(std::span<const InteractionEventDTO> events,
                                               std::span<const video_edit_models::VideoEditClipDTO> clips);

}  // namespace velmora::native::recording
