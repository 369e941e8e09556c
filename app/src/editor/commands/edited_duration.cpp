/*
 * Adds up the clips' output lengths in one pass and gives no value at the first clip that cannot
 * be counted.
 */
#include "editor/commands/edited_duration.h"

#include <limits>

namespace velmora::editor::commands {

std::optional<std::uint64_t> edited_duration_ms(const types::VideoEditProject& project) {
  std::uint64_t total = 0;
  for (const auto& clip : project.clips) {
    if (clip.source_end_ms < clip.source_start_ms) return std::nullopt;
    const auto length = types::clip_output_ms(clip);
    // Compares with the room left before adding, because an unsigned sum would wrap silently.
    if (!length || total > std::numeric_limits<std::uint64_t>::max() - *length) return std::nullopt;
    total += *length;
  }
  return total;
}

}  // namespace velmora::editor::commands
