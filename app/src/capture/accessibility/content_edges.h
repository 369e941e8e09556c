#pragma once
// Collects the content edges of the front-most capturable window from its
// application's accessibility tree: the borders of rows, cells, links, groups
// and the like inside web content, clipped to what is visible. Bounded by
// 150 ms, 512 elements and depth 31; the caller waits at most 190 ms.

#include <asio/awaitable.hpp>
#include <atomic>
#include <memory>
#include <span>
#include <string_view>

#include "bridge/accessibility_trust.h"
#include "capture/accessibility/tree.h"
#include "capture/content_edges.h"

namespace velmora::capture::accessibility::content_edges {

using capture::content_edges::ContentEdge;
using capture::content_edges::Snapshot;

inline constexpr auto kJobWait = std::chrono::milliseconds(190);
inline constexpr auto kCollectDeadline = std::chrono::milliseconds(150);
inline constexpr std::uint32_t kCollectBudget = 512;
inline constexpr std::uint32_t kMaxDepth = 31;
inline constexpr double kMinSide = 8;
inline constexpr auto kRetryPause = std::chrono::milliseconds(20);

// One collection at a time in the process; taken without waiting.
extern std::atomic<bool> JOB;

bool layout_role(std::string_view role);
// Whether neither edges nor children are taken from an element of this role.
bool skipped_role(std::string_view role, bool inside_web);

// Blocking, on the tree's thread.
std::optional<Snapshot> collect(Tree& tree, const platform::types::WindowInfo& window);

// The snapshot of the front-most capturable window of `windows`, or none. Runs
// the collection through `runner` and waits at most 190 ms for it.
asio::awaitable<std::shared_ptr<const Snapshot>> snapshot(std::shared_ptr<TreeRunner> runner,
                                                          std::shared_ptr<const bridge::AccessibilityTrust> trust,
                                                          std::vector<platform::types::WindowInfo> windows);

}  // namespace velmora::capture::accessibility::content_edges
