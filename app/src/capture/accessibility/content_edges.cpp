/*
 * Walks one window's accessibility tree and gathers the borders of layout elements inside web
 * content, each cut to the area its ancestors leave visible. snapshot chooses the window, claims
 * JOB and hands collect to the tree's runner; collect repeats attempt until one succeeds or time
 * or budget runs out. An attempt is all or nothing: an unreadable role, an exhausted budget or a
 * passed deadline discards the edges found so far. Deadline and budget span all attempts of one
 * collection.
 */
#include "capture/accessibility/content_edges.h"

#include <array>
#include <thread>

#include "capture/accessibility/accessibility.h"
#include "capture/accessibility/drag_selection.h"
#include "capture/accessibility/tree_job.h"
#include "capture/capture_source.h"

namespace velmora::capture::accessibility::content_edges {

std::atomic<bool> JOB{false};

namespace {

using capture::content_edges::EdgeAxis;
using platform::types::WindowInfo;

constexpr std::array<std::string_view, 10> kLayoutRoles{"AXRow",   "AXCell",  "AXList",   "AXLink",   "AXGroup",
                                                       "AXTable", "AXImage", "AXColumn", "AXButton", "AXLayoutArea"};
constexpr std::array<std::string_view, 12> kSkippedOutside{
    "AXMenu",         "AXButton",      "AXToolbar",   "AXMenuBar",      "AXCheckBox",      "AXTextArea",
    "AXTextField",    "AXStaticText",  "AXPopUpButton", "AXRadioButton", "AXInlineTextBox", "AXSecureTextField"};
// Buttons are skipped only outside web content; inside it they count as layout and give edges.
constexpr std::array<std::string_view, 5> kSkippedInside{"AXTextArea", "AXTextField", "AXStaticText",
                                                        "AXInlineTextBox", "AXSecureTextField"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& roles, std::string_view role) {
  for (auto r : roles)
    if (r == role) return true;
  return false;
}

// Frees the permit when the collection ends, whoever waited for it.
struct JobPermit {
  // Create one only after JOB has been claimed, or its end would release another collection's
  // claim.
  ~JobPermit() { JOB.store(false); }
};

std::optional<Snapshot> attempt(Tree& tree, const WindowInfo& listed_window, Clock::time_point deadline,
                                std::uint32_t& budget) {
  const Rect& listed_frame = listed_window.frame_points;
  Element app = tree.application(listed_window.owner_pid);
  if (!app || !apply_deadline_timeout(tree, app, deadline)) return std::nullopt;
  (void)copy_string_attribute(tree, app);
  // The role read above may have used up time, so the cap is computed anew before the next
  // message.
  if (!apply_deadline_timeout(tree, app, deadline)) return std::nullopt;
  // Wakes applications that build their tree lazily; the answer is not used.
  (void)tree.element_at(app, static_cast<float>(listed_frame.x + listed_frame.width / 2),
                        static_cast<float>(listed_frame.y + listed_frame.height / 2));

  auto windows = drag_selection::children(tree, app, ChildList::windows, drag_selection::kMaxWindows, deadline);
  if (!windows) return std::nullopt;
  Element window;
  for (auto& w : *windows) {
    if (!w || !apply_deadline_timeout(tree, w, deadline)) return std::nullopt;
    auto frame = copy_frame(tree, w);
    // A window with an unreadable or different frame is passed over, while a null element or a
    // passed deadline ends the attempt.
    if (frame && matching_window_frame(*frame, listed_frame)) {
      window = std::move(w);
      break;
    }
  }
  if (!window) return std::nullopt;
  windows.reset();

  struct Entry {
    Element element;
    Rect clip;
    bool inside_web;
    std::uint32_t depth;
  };
  // Must come before the next line, which moves the window element into the queue.
  tree.expect_walk(window, budget, kMaxDepth, deadline);
  // Used as a stack: entries leave from the back and children are pushed in reverse, so the walk
  // goes depth first in child order.
  std::vector<Entry> queue{{std::move(window), listed_frame, false, 0}};
  std::vector<Element> visited;
  std::vector<ContentEdge> edges;
  while (!queue.empty()) {
    Entry entry = std::move(queue.back());
    queue.pop_back();
    bool seen = false;
    // An element reached twice is dropped before it costs budget, so a loop in the tree cannot use
    // the budget up. The linear scan stays short because the budget limits the visited list.
    for (const auto& v : visited) seen = seen || tree.same(v, entry.element);
    if (seen) continue;
    visited.push_back(entry.element);
    if (budget == 0) return std::nullopt;
    --budget;
    if (entry.depth > kMaxDepth) return std::nullopt;
    if (!entry.element || !apply_deadline_timeout(tree, entry.element, deadline)) return std::nullopt;
    auto role = copy_string_attribute(tree, entry.element);
    if (!role) return std::nullopt;
    if (skipped_role(*role, entry.inside_web)) continue;
    if (tree.hidden(entry.element)) continue;
    if (!apply_deadline_timeout(tree, entry.element, deadline)) return std::nullopt;
    auto read = copy_frame(tree, entry.element);
    // An element without a valid frame gives no edges, but its children are still walked under the
    // inherited clip.
    std::optional<Rect> frame = read && valid(*read) ? read : std::nullopt;
    Rect clip = entry.clip;
    // Rows and columns neither narrow the clip nor drop their subtree when they lie outside it.
    // For other roles, a clip of 0 to 100 and an element from 80 to 130 leave 80 to 100 for the
    // children.
    if (frame && *role != "AXColumn" && *role != "AXRow") {
      auto overlap = capture::capture_source::intersection(*frame, entry.clip);
      if (!overlap) continue;
      clip = *overlap;
    }
    bool children_inside_web = entry.inside_web;
    // The web area itself gives no edges, as only its descendants carry the flag.
    if (entry.inside_web) {
      if (layout_role(*role) && frame && frame->width >= kMinSide && frame->height >= kMinSide) {
        const Rect& f = *frame;
        // A frame at 10, 20 of size 100 by 30 gives vertical edges at 10 and 110 running from 20
        // to 50, and horizontal ones at 20 and 50 running from 10 to 110.
        const ContentEdge four[] = {{EdgeAxis::vertical, f.x, f.y, f.y + f.height},
                                    {EdgeAxis::vertical, f.x + f.width, f.y, f.y + f.height},
                                    {EdgeAxis::horizontal, f.y, f.x, f.x + f.width},
                                    {EdgeAxis::horizontal, f.y + f.height, f.x, f.x + f.width}};
        for (const auto& edge : four) {
          auto clipped = capture::content_edges::clip_edge(edge, clip);
          if (!clipped) continue;
          bool known = false;
          for (const auto& e : edges) known = known || e == *clipped;
          if (known) continue;
          // Too many edges fail the attempt instead of giving a partial set.
          if (edges.size() >= capture::content_edges::kMaxEdges) return std::nullopt;
          edges.push_back(*clipped);
        }
      }
    } else {
      children_inside_web = *role == "AXWebArea";
    }
    // Entries already queued will need budget too: with 500 left and 20 queued, at most 480
    // children are accepted. Signed arithmetic keeps the difference from wrapping.
    std::int64_t room = static_cast<std::int64_t>(budget) - static_cast<std::int64_t>(queue.size());
    auto kids = drag_selection::children(tree, entry.element, ChildList::children, room < 0 ? 0 : room, deadline);
    if (!kids) return std::nullopt;
    for (auto it = kids->rbegin(); it != kids->rend(); ++it)
      queue.push_back({std::move(*it), clip, children_inside_web, entry.depth + 1});
  }
  // Finding no edges counts as failure, so collect tries again; a tree that was still being built
  // may have content by then.
  if (Clock::now() >= deadline || edges.empty()) return std::nullopt;
  return Snapshot{listed_window, std::move(edges)};
}

}  // namespace

bool layout_role(std::string_view role) { return listed(kLayoutRoles, role); }

bool skipped_role(std::string_view role, bool inside_web) {
  return inside_web ? listed(kSkippedInside, role) : listed(kSkippedOutside, role);
}

std::optional<Snapshot> collect(Tree& tree, const WindowInfo& window) {
  const auto deadline = Clock::now() + kCollectDeadline;
  std::uint32_t budget = kCollectBudget;
  for (;;) {
    if (auto found = attempt(tree, window, deadline, budget)) return found;
    if (budget == 0 || deadline - Clock::now() <= kRetryPause) return std::nullopt;
    std::this_thread::sleep_for(kRetryPause);
  }
}

asio::awaitable<std::shared_ptr<const Snapshot>> snapshot(std::shared_ptr<TreeRunner> runner,
                                                          std::shared_ptr<const bridge::AccessibilityTrust> trust,
                                                          std::vector<WindowInfo> windows) {
  if (!runner || !trust || !trust->trusted()) co_return nullptr;
  const WindowInfo* target = nullptr;
  // The lowest z-index is the front-most; on a tie the earlier window stays.
  for (const auto& w : windows)
    if (w.owner_pid > 0 && w.is_capture_candidate() && (target == nullptr || w.z_index < target->z_index)) target = &w;
  if (target == nullptr) co_return nullptr;
  if (!capture::capture_source::CaptureSource{*target, target->frame_points}.validate(windows)) co_return nullptr;
  bool taken = false;
  if (!JOB.compare_exchange_strong(taken, true)) co_return nullptr;
  // Taken before the job is handed over, so time spent queueing for the tree's thread counts as
  // waiting.
  const auto wait_until = Clock::now() + kJobWait;
  auto permit = std::make_shared<JobPermit>();
  // The window is copied because the job may outlive this coroutine and its arguments. The permit
  // is shared because std::function needs a copyable callable.
  std::function<std::optional<Snapshot>(Tree&)> search = [permit, window = *target](Tree& tree) mutable {
    auto result = collect(tree, window);
    permit.reset();
    return result;
  };
  // Leaves the job as the permit's owner, so JOB stays claimed while a collection runs on after
  // its caller stopped waiting, and is released if the job is destroyed without running.
  permit.reset();
  std::optional<std::optional<Snapshot>> found =
      co_await run_tree_job<std::optional<Snapshot>>(*runner, std::move(search), wait_until);
  // The inner optional is what collect returned, the outer one belongs to run_tree_job; either may
  // be empty.
  if (!found || !*found) co_return nullptr;
  co_return std::make_shared<const Snapshot>(std::move(**found));
}

}  // namespace velmora::capture::accessibility::content_edges
