/*
 * Checks how extents reported relative to a window become screen positions. One element asked in
 * both coordinate kinds gives the window's origin as the difference of its two positions, and that
 * offset is then added to other window-relative answers. The last test covers which elements share
 * one origin object; this follows from their bus names and from the first parent each was adopted
 * under.
 */
#include "capture/accessibility/linux/atspi_window_origin.h"

#include <gtest/gtest.h>

namespace velmora::capture::accessibility::linux {
namespace {

Reply extents(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  return Reply{Reply::Status::answered, {x, y, w, h}, std::nullopt, {}};
}
Reply unanswered(Reply::Status status) { return Reply{status, {}, std::nullopt, {}}; }

TEST(WindowOrigin, ComesFromOneElementAnsweringInBothKindsWithOneSize) {
  struct Case {
    const char* name;
    Reply screen;
    Reply window;
    // No value means the pair gives no origin, and the loop then expects the unusable state too.
    // The second case works out as 145 - 8 = 137 and 159 - 8 = 151; negative results are kept, as
    // in -300 - 10 = -310.
    std::optional<PixelOffset> origin;
  } cases[] = {
      {"web view below a toolbar", extents(137, 151, 800, 540), extents(0, 0, 800, 540), PixelOffset{137, 151}},
      {"element inside the view", extents(145, 159, 91, 10), extents(8, 8, 91, 10), PixelOffset{137, 151}},
      {"window left of the screen", extents(-300, 20, 50, 50), extents(10, 10, 50, 50), PixelOffset{-310, 10}},
      {"kinds not told apart", extents(5, 5, 20, 20), extents(5, 5, 20, 20), PixelOffset{0, 0}},
      {"sizes disagree", extents(0, 60, 800, 540), extents(0, 0, 400, 270), std::nullopt},
      {"no size", extents(0, 60, 0, 0), extents(0, 0, 0, 0), std::nullopt},
      {"negative size", extents(0, 60, -1, 10), extents(0, 0, -1, 10), std::nullopt},
      {"screen kind failed", unanswered(Reply::Status::failed), extents(0, 0, 10, 10), std::nullopt},
      {"window kind unsupported", extents(0, 0, 10, 10), unanswered(Reply::Status::unsupported), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(window_origin(c.screen, c.window), c.origin);
    WindowOrigin learnt(BusObject{nullptr, ":1.2", "/e"});
    learnt.learn(c.screen, c.window);
    EXPECT_EQ(learnt.state(), c.origin ? WindowOrigin::State::known : WindowOrigin::State::unusable);
    // Learnt once: a later answer does not change it.
    learnt.learn(extents(1, 1, 5, 5), extents(0, 0, 5, 5));
    // The second pair alone would give an offset of 1, 1. Neither a known nor an unusable origin
    // takes it up, so a refused first answer is final as well.
    EXPECT_EQ(learnt.offset(), c.origin);
  }
}

TEST(WindowOrigin, MovesAnsweredWindowExtentsOnly) {
  EXPECT_EQ(moved_to_screen(extents(8, 8, 91, 10), {137, 151}).numbers, extents(145, 159, 91, 10).numbers);
  Reply failed = moved_to_screen(unanswered(Reply::Status::failed), {137, 151});
  EXPECT_FALSE(failed.answered());
  EXPECT_EQ(failed.numbers, (std::array<std::int64_t, 4>{}));
}

// The fixture's shape: the UI process holds the frame and the web view's
// socket; the web process's root comes under the socket and the page's
// elements under the root, on the web process's unique name.
TEST(WindowOrigins, AnEmbeddedSubtreeSharesTheWindowOfItsRoot) {
  const BusObject frame{nullptr, ":1.0", "/frame"}, socket{nullptr, ":1.0", "/socket"},
      web_root{nullptr, "org.webkit.WebProcess", "/root"}, scroll{nullptr, ":1.2", "/scroll"},
      cell{nullptr, ":1.2", "/cell"}, popup{nullptr, ":1.0", "/popup"}, stray{nullptr, ":1.2", "/stray"},
      under_point{nullptr, ":1.2", "/under-point"}, found{nullptr, ":1.2", "/found"};
  WindowOrigins windows;
  windows.adopt(nullptr, frame);
  windows.adopt(&frame, socket);
  windows.adopt(&socket, web_root);
  // The root goes by a well-known bus name and its child by a unique one. Names that differ count
  // as different buses, so scroll starts a window of its own and cell, on scroll's name, joins it.
  windows.adopt(&web_root, scroll);
  windows.adopt(&scroll, cell);
  windows.adopt(&cell, popup);         // under an element of another bus
  // Popup expects itself as reference below. Had the frame replaced cell as its parent, both would
  // be on :1.0 and the answer would be none.
  windows.adopt(&frame, popup);        // listed again: keeps the first
  windows.adopt(&frame, scroll);       // likewise
  windows.adopt(&popup, stray);        // likewise under another bus
  windows.adopt(&under_point, found);  // under an element never listed

  struct Case {
    const BusObject& element;
    const BusObject* reference;  // none: asked in screen coordinates
  } cases[] = {{frame, nullptr}, {socket, nullptr}, {web_root, &web_root}, {scroll, &scroll},
               {cell, &scroll},  {popup, &popup},   {stray, &stray},       {found, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element.path);
    const WindowOrigin* window = windows.of(c.element);
    ASSERT_EQ(window != nullptr, c.reference != nullptr);
    if (window != nullptr) {
      EXPECT_TRUE(window->reference().same(*c.reference));
    }
  }
  // One shared object, not two equal ones: an origin learnt through scroll is there for cell.
  EXPECT_EQ(windows.of(cell), windows.of(scroll));
}

}  // namespace
}  // namespace velmora::capture::accessibility::linux
