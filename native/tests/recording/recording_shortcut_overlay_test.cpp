// The shortcut badge over a fake overlay loop: placement, the revision and
// expiry rules, secure input and closing.

#include <gtest/gtest.h>

#include "recording/recording_shortcut_overlay.h"
#include "support/fake_overlay.h"

namespace velmora::native::recording {
namespace {

// Checks where the shortcut badge is placed and when it is visible, using a fake window loop, a
// clock the test sets by hand and a fake badge renderer. An update passes the revision, expiry and
// secure-input rules, then the renderer is asked for a picture, and the overlay's one window is
// moved and filled. While a badge shows, a timer tick checks whether it has to go; closing ends
// all of this for good.
TEST(RecordingShortcutOverlay, ScreenRectCentresAndShrinksTheBadge) {
  struct Case {
    const char* name;
    image::RectF badge;
    models::Rect capture;
    models::Rect expected;
  };
  // The badge is centred whatever its own x, and its y is a distance from the bottom. For the full
  // display, x is (1920 - 300) / 2 = 810 and y is 1080 - 59.4 - 60 = 960.6. A badge 400 wide in a
  // capture 200 wide shrinks by half to 200x30, but its distance of 10 is not scaled: 100 - 10 -
  // 30 = 60. The last two rows are held inside the capture, at y 0 and at 100 - 20 = 80.
  const Case cases[] = {
      {"full display", {123, 59.4, 300, 60}, {0, 0, 1920, 1080}, {810, 960.6, 300, 60}},
      {"offset capture", {0, 10, 100, 20}, {100, 50, 800, 600}, {450, 620, 100, 20}},
      {"narrower than the badge", {-100, 10, 400, 60}, {0, 0, 200, 100}, {0, 60, 200, 30}},
      {"offset larger than the room", {0, 500, 100, 20}, {0, 0, 400, 100}, {150, 0, 100, 20}},
      {"below the bottom", {0, -20, 100, 20}, {0, 0, 400, 100}, {150, 80, 100, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const models::Rect r = RecordingShortcutOverlay::screen_rect(c.badge, c.capture);
    EXPECT_DOUBLE_EQ(r.x, c.expected.x);
    EXPECT_DOUBLE_EQ(r.y, c.expected.y);
    EXPECT_DOUBLE_EQ(r.width, c.expected.width);
    EXPECT_DOUBLE_EQ(r.height, c.expected.height);
  }
}

class ShortcutOverlayTest : public ::testing::Test {
 protected:
  ShortcutOverlayTest() {
    services_.loop = loop_;
    services_.registry = registry_;
    overlay_ = RecordingShortcutOverlay::create(
        services_, {0, 0, 1920, 1080}, [this] { return now_; }, [this] { return secure_; },
        [this](const std::vector<std::string>& keys, double, double, double scale) -> std::optional<ShortcutBadgeBitmap> {
          // Recorded before the refusal below, so the list counts each request for a picture,
          // including the refused ones.
          requests_.push_back(keys);
          if (keys == std::vector<std::string>{"refused"}) return std::nullopt;
          auto picture = image::Image::create(static_cast<std::int32_t>(std::ceil(300 * scale)),
                                              static_cast<std::int32_t>(std::ceil(60 * scale)));
          return ShortcutBadgeBitmap{std::move(*picture), {810, 59.4, 300, 60}};
        });
  }
  testing::FakeWindowState& window() { return *loop_->windows.at(0); }
  bool showing() const { return loop_->windows.at(0)->picture.has_value(); }
  // The clock starts at 10, so the default expiry of 11.5 leaves a badge 1.5 seconds.
  void send(std::uint64_t revision, std::optional<double> expires_at = 11.5,
            std::optional<std::vector<std::string>> keys = std::vector<std::string>{"Control", "Shift", "4"}) {
    overlay_->receive({revision, std::move(keys), expires_at});
  }

  std::shared_ptr<testing::FakeOverlayLoop> loop_ = std::make_shared<testing::FakeOverlayLoop>();
  std::shared_ptr<OverlayWindowRegistry> registry_ = std::make_shared<OverlayWindowRegistry>();
  OverlayServices services_;
  double now_ = 10;
  bool secure_ = false;
  std::vector<std::vector<std::string>> requests_;
  // Declared last and so released first, because its callbacks read the clock, the secure flag and
  // the request list of this fixture.
  std::shared_ptr<RecordingShortcutOverlay> overlay_;
};

// Without a badge the window shrinks to 2x2 pixels at the bottom centre: x is 1920 / 2 - 1 = 959
// and y is 1080 - 2 = 1078.
const image::PixelRect kIdle{959, 1078, 2, 2};

TEST_F(ShortcutOverlayTest, ShowsABadgeUntilItExpires) {
  EXPECT_TRUE(window().options.click_through);
  EXPECT_TRUE(registry_->contains(window().id));
  EXPECT_EQ(window().frame, kIdle);
  EXPECT_FALSE(showing());

  send(1);
  EXPECT_TRUE(showing());
  // The computed top edge of 960.6 becomes the whole pixel 961.
  EXPECT_EQ(window().frame, (image::PixelRect{810, 961, 300, 60}));
  EXPECT_EQ(loop_->timer_intervals(), std::vector<std::chrono::nanoseconds>{std::chrono::milliseconds(50)});
  now_ = 11.45;
  loop_->tick();
  EXPECT_TRUE(showing());
  // The expiry time itself already counts as expired. The timer runs only while a badge is
  // visible, so it must be gone afterwards.
  now_ = 11.5;
  loop_->tick();
  EXPECT_FALSE(showing());
  EXPECT_EQ(window().frame, kIdle);
  EXPECT_TRUE(loop_->timer_intervals().empty());
}

TEST_F(ShortcutOverlayTest, StaleExpiredAndHidingUpdates) {
  struct Step {
    const char* name;
    std::uint64_t revision;
    std::optional<double> expires_at;
    bool has_keys;
    bool showing_after;
  };
  // The steps share one overlay and build on each other, so their order matters. Revisions 4 and 5
  // after 5 carry neither keys nor expiry and would hide the badge if accepted; that it stays
  // proves they were ignored.
  const Step steps[] = {
      {"revision 0 is never shown", 0, 11.5, true, false},
      {"shown", 5, 11.5, true, true},
      {"an older revision is ignored", 4, std::nullopt, false, true},
      {"the same revision is ignored", 5, std::nullopt, false, true},
      {"no keys hides", 6, 11.5, false, false},
      {"shown again", 7, 11.5, true, true},
      {"already expired: cleared, nothing shown", 8, 9.0, true, false},
      {"shown once more", 9, 12, true, true},
      {"no expiry hides", 10, std::nullopt, true, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    send(s.revision, s.expires_at,
         s.has_keys ? std::optional(std::vector<std::string>{"Control", "A"}) : std::nullopt);
    EXPECT_EQ(showing(), s.showing_after);
  }
}

TEST_F(ShortcutOverlayTest, SecureInputAndRefusedBadgesShowNothing) {
  send(1);
  send(2, 11.5, std::vector<std::string>{"refused"});
  EXPECT_FALSE(showing());  // the previous badge went at once
  send(3);
  // Secure input hides a visible badge at the next tick and also keeps a newer update from showing
  // one.
  secure_ = true;
  loop_->tick();
  EXPECT_FALSE(showing());
  send(4);
  EXPECT_FALSE(showing());
}

TEST_F(ShortcutOverlayTest, ANarrowCaptureGetsTheBadgeDrawnSmaller) {
  auto loop = std::make_shared<testing::FakeOverlayLoop>();
  OverlayServices services{loop, registry_, nullptr};
  std::vector<double> scales;
  auto overlay = RecordingShortcutOverlay::create(
      services, {0, 0, 150, 400}, [] { return 0.0; }, [] { return false; },
      [&](const std::vector<std::string>&, double, double, double scale) -> std::optional<ShortcutBadgeBitmap> {
        scales.push_back(scale);
        auto picture = image::Image::create(static_cast<std::int32_t>(std::ceil(300 * scale)),
                                            static_cast<std::int32_t>(std::ceil(60 * scale)));
        return ShortcutBadgeBitmap{std::move(*picture), {-75, 22, 300, 60}};
      });
  overlay->receive({1, std::vector<std::string>{"Control", "A"}, 1.5});
  // The first picture is 300 wide for a capture of 150, so it is asked for again at 150 / 300 =
  // 0.5. The window is then 150x30 at y = 400 - 22 - 30 = 348.
  EXPECT_EQ(scales, (std::vector<double>{1, 0.5}));
  EXPECT_EQ(loop->windows.at(0)->frame, (image::PixelRect{0, 348, 150, 30}));
  EXPECT_EQ(loop->windows.at(0)->picture, (std::pair{150, 30}));
}

TEST_F(ShortcutOverlayTest, CloseIsFinal) {
  send(1);
  const std::uint32_t id = window().id;
  overlay_->close();
  EXPECT_TRUE(overlay_->closed());
  EXPECT_FALSE(window().open);
  EXPECT_FALSE(registry_->contains(id));
  EXPECT_TRUE(loop_->timer_intervals().empty());
  // After closing, an update must not even ask for a picture, and a second close must do no harm.
  const std::size_t asked = requests_.size();
  send(2);
  overlay_->close();
  EXPECT_EQ(requests_.size(), asked);
}

}  // namespace
}  // namespace velmora::native::recording
