/*
 * Chooses the window that automatic scrolling may act on, and sends single wheel steps to it. The
 * choice takes the frontmost eligible window under the centre of the requested region. Each step
 * then looks at the live pointer and window list again, and posts only while the session's target
 * is the first eligible window under the pointer.
 */
#include "capture/scrolling/auto_scroll.h"

#include <cmath>
#include <limits>

namespace velmora::capture::scrolling {

namespace {

constexpr std::uint32_t kMaxLayer = 2'147'483'629;

// The right and bottom edges are excluded, so a point on the border of two adjoining rectangles
// belongs to just one: from 0 with width 100, 99.9 is inside and 100 is not.
bool inside(const platform::types::Rect& r, double x, double y) {
  return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

}  // namespace

bool skipped_layer(std::uint32_t layer) { return layer > kMaxLayer || layer == 20 || layer == 24 || layer == 25; }

// Accepts one leading plus, so "+42" gives 42, while "+" and "++1" give none. The limit is checked
// after each digit, which keeps the 64-bit value from overflowing on long input; "4294967296" is
// refused.
std::optional<std::uint32_t> parse_window_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<AutoScrollTarget> auto_scroll_target(const std::vector<platform::types::WindowInfo>& windows,
                                                   const platform::types::CaptureRequest& request,
                                                   std::int32_t own_pid) {
  const auto& r = request.rect_points;
  const double cx = r.x + r.width * 0.5;
  const double cy = r.y + r.height * 0.5;
  const platform::types::WindowInfo* chosen = nullptr;
  for (const auto& w : windows) {
    const auto& f = w.frame_points;
    // As an unsigned number a layer of -1 becomes 4294967295, above kMaxLayer, so the single upper
    // bound rejects negative layers too.
    const auto layer = static_cast<std::uint32_t>(w.layer);
    if (w.owner_pid <= 0 || w.owner_pid == own_pid || w.display_id != request.display_id) continue;
    if (skipped_layer(layer) || !w.is_on_screen) continue;
    if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.width) || !std::isfinite(f.height)) continue;
    if (f.width <= 0 || f.height <= 0) continue;
    if (layer != 0 && (f.width < 8 || f.height < 8)) continue;
    if (!inside(f, cx, cy)) continue;
    // The lowest z_index wins, and on a tie the window listed first stays.
    if (chosen == nullptr || w.z_index < chosen->z_index) chosen = &w;
  }
  // Windows on other layers take part in the choice so that one covering the centre gives no
  // target, instead of the window behind it being picked.
  if (chosen == nullptr || chosen->layer != 0) return std::nullopt;
  auto number = parse_window_number(chosen->id);
  if (!number) return std::nullopt;
  return AutoScrollTarget{*number, chosen->owner_pid};
}

std::expected<bool, bridge::CommandError> post_auto_scroll_substep(ScrollCaptureStore& store, ScrollInput& input,
                                                                    std::string_view scroll_session_id,
                                                                    ControllerRect controller,
                                                                    ScrollDirection direction, std::int32_t own_pid) {
  using Out = std::expected<bool, bridge::CommandError>;
  auto fail = [](std::string_view message) { return Out(std::unexpected(scroll_error(std::string(message)))); };
  auto posted = store.lock([&](ScrollCaptureState& state) -> Out {
    if (!state.session || state.session->id != scroll_session_id) return fail(messages::kNotActive);
    auto& session = *state.session;
    // Stored ahead of the checks below, so the session has the current rectangle even when this
    // step fails or posts nothing.
    session.controller_rect = controller;
    if (!session.auto_scroll_target) return fail(messages::kNoTarget);
    if (!input.trusted()) return fail(messages::kNoTrust);
    if (!input.can_post()) return fail(messages::kInputUnavailable);
    auto pixels = input.pointer();
    if (!pixels) return fail(messages::kInputUnavailable);
    // Pointer and window bounds are divided by the scale to match the request's points: at scale
    // 2, pixel 3000 is point 1500. A scale that is not positive falls back to 1.
    const double scale = session.scale_factor > 0 ? session.scale_factor : 1;
    const ScrollPoint point{pixels->x / scale, pixels->y / scale};
    const ScrollPoint* pointer = &point;
    const platform::types::Rect controller_frame{controller.x, controller.y, controller.width, controller.height};
    // False means that no wheel step was sent, which is not an error. The controller's frame is
    // ruled out here because the loop below passes over windows of own_pid.
    if (!inside(session.request.rect_points, pointer->x, pointer->y) || inside(controller_frame, pointer->x, pointer->y))
      return false;
    auto list = input.windows_front_to_back();
    if (!list) return fail(messages::kListUnavailable);
    for (const auto& entry : *list) {
      const platform::types::Rect b{entry.bounds.x / scale, entry.bounds.y / scale, entry.bounds.width / scale,
                                    entry.bounds.height / scale};
      if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.width) || !std::isfinite(b.height)) continue;
      if (b.width <= 0 || b.height <= 0) continue;
      if (entry.owner_pid <= 0 || entry.owner_pid == own_pid || skipped_layer(entry.layer)) continue;
      if (!inside(b, pointer->x, pointer->y)) continue;
      const auto& target = *session.auto_scroll_target;
      // The first eligible window under the pointer settles it: if it is not the target, something
      // covers the target and the step is dropped. Both window and owner must match, so a window
      // number reused by another process does not pass.
      if (entry.window != target.window || entry.owner_pid != target.owner_pid) return false;
      if (!input.post_wheel(direction)) return fail(messages::kInputUnavailable);
      return true;
    }
    return false;
  });
  if (!posted) return std::unexpected(posted.error());
  return *posted;
}

}  // namespace velmora::capture::scrolling
