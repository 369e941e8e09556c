#pragma once
// The length of the edited video that a project describes, before anything is
// rendered: what the GIF limit is checked against and what each version's
// render must come close to.

#include <cstdint>
#include <optional>

#include "editor/types/project.h"

namespace velmora::editor::commands {

// The sum of the clips' output lengths (each rounded to whole milliseconds,
// halves away from zero); none when a clip ends before it starts, a length is
// not a positive finite number within 2^64, or the sum overflows. No clips: 0.
std::optional<std::uint64_t> edited_duration_ms(const types::VideoEditProject& project);

}  // namespace velmora::editor::commands
