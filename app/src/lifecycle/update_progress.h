#pragma once
// Download progress of an update, from the bytes received so far and the
// announced total, and the bound on release notes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lifecycle/update_status.h"

namespace velmora::lifecycle {

// min(received × 100 / total, 100), the product saturating at the largest
// 64-bit value; none when the total is unknown or 0 (nothing to report then).
std::optional<std::uint8_t> progress_percent(std::uint64_t received, std::optional<std::uint64_t> total);

// The event for one chunk: installing once a known total is reached.
UpdateProgress progress_event(std::uint64_t received, std::optional<std::uint64_t> total);

inline constexpr std::size_t kNotesLimit = 500;

// The first 500 Unicode scalar values; longer notes get "…" appended (501 in all).
std::string bounded_notes(std::string_view notes);

}  // namespace velmora::lifecycle
