#include "lifecycle/update_progress.h"

#include <algorithm>
#include <limits>

namespace velmora::lifecycle {

std::optional<std::uint8_t> progress_percent(std::uint64_t received, std::optional<std::uint64_t> total) {
  if (!total || *total == 0) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t scaled = received > kMax / 100 ? kMax : received * 100;
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(scaled / *total, 100));
}

UpdateProgress progress_event(std::uint64_t received, std::optional<std::uint64_t> total) {
  auto percent = progress_percent(received, total);
  bool complete = percent && received >= *total;
  return UpdateProgress{complete ? UpdatePhase::installing : UpdatePhase::downloading, percent};
}

std::string bounded_notes(std::string_view notes) {
  // The text is valid UTF-8 (it came through the JSON reader): a scalar value
  // starts at every byte that is not a continuation byte.
  std::size_t seen = 0;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if ((static_cast<unsigned char>(notes[i]) & 0xC0) == 0x80) continue;
    if (seen == kNotesLimit) return std::string(notes.substr(0, i)) + "\u2026";
    ++seen;
  }
  return std::string(notes);
}

}  // namespace velmora::lifecycle
