#pragma once
// Automatic focus: zoom effects proposed from the clicks a recording captured.
// Each click that is not part of a burst elsewhere gets a zoom of a few seconds
// centred on it, clicks close in time and place share one longer zoom, and
// zooms the user placed by hand are never touched or overlapped.
//
// `generate` works on a copy and writes nothing; its zooms carry ids starting
// with "auto-focus-", which is how a later run knows which zooms it may replace.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "editor/interactions/interaction_events.h"
#include "editor/types/project.h"

namespace velmora::editor::auto_focus {

inline constexpr std::string_view kZoomIdPrefix = "auto-focus-";

inline constexpr double kMinScale = 1.25;
inline constexpr double kMaxScale = 4.0;
inline constexpr std::size_t kEventLimit = 400'000;
inline constexpr std::size_t kClipLimit = 4'096;
inline constexpr std::size_t kOverlayLimit = 2'048;
inline constexpr std::uint64_t kBurstGapMs = 350;
inline constexpr double kBurstDistance = 0.18;
inline constexpr std::uint64_t kZoomLengthMs = 3'000;
inline constexpr std::uint64_t kMinZoomMs = 800;
inline constexpr std::uint64_t kGuardMs = 350;
inline constexpr std::uint64_t kMergeGapMs = 500;
inline constexpr double kMergeDistance = 0.16;
inline constexpr std::uint64_t kMergeLimitMs = 6'500;
inline constexpr std::size_t kZoomLimit = 128;

// Scale used when a new project of a cursor-following recording is created.
inline constexpr double kNewProjectScale = 2.5;

// The one way `generate` fails: its inputs break a precondition (scale out of
// 1.25..4, too many events, clips or overlays, cursor following without a
// cursor event, or a revision that cannot be raised).
enum class AutoFocusError { invalid_input };

// The project with its earlier automatic zooms replaced by new ones and its
// revision raised by one; unchanged (same revision, same overlays) when no
// zoom results. `events` are in file order.
std::expected<types::VideoEditProject, AutoFocusError> generate(
    const types::VideoEditProject& project, const std::vector<interactions::VideoInteractionEvent>& events,
    bool follow_cursor, double scale);

}  // namespace velmora::editor::auto_focus
