// The camera bubble and the shortcut badge as real X windows on a private
// 1920x1080 Xvfb with openbox, driven by xdotool and checked with xwininfo
// and the layout file.

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <future>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "linux/overlay_window/xcb_overlay_loop.h"
#include "linux/pulse_audio_sources.h"
#include "linux/root_painter.h"
#include "linux/screen_stream.h"
#include "linux/xcb_screen.h"
#include "linux/xcb_window_map_probe.h"
#include "recording/recording_camera_overlay.h"
#include "recording/recording_shortcut_overlay.h"
#include "support/spawned.h"
#include "support/xvfb.h"
#include "testcam/pattern_camera.h"

namespace velmora::native {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using recording::RecordedCameraLayout;

// Position and size in pixels from the top left of the screen. The defaulted comparison lets a
// test check all four fields at once.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Geometry&) const = default;
};


constexpr std::uint32_t kRed = 0xFF0000;

// Pixels lie in memory as blue, green, red and a fourth byte that is ignored, so the bytes 00 00
// FF give 0xFF0000, the form kRed has.
std::uint32_t rgb_of(const std::uint8_t* bgra) {
  return static_cast<std::uint32_t>(bgra[2]) << 16 | static_cast<std::uint32_t>(bgra[1]) << 8 | bgra[0];
}

// The colour at one point of every recorded frame.
class PointProbe final : public recording::StreamOutput {
 public:
  PointProbe(int x, int y) : x_(x), y_(y) {}
  void did_output_screen(recording::ScreenSample sample) override {
    const auto& f = *sample.image;
    // The stream delivers frames while the test thread may be waiting in wait_for_frames, so both
    // sides take the lock.
    std::lock_guard lock(mutex_);
    // Rows are stride bytes apart and pixels four, so x = 1700 lies 6800 bytes into its row.
    seen_.push_back(rgb_of(f.bgrx.data() + static_cast<std::size_t>(y_) * f.stride + static_cast<std::size_t>(x_) * 4));
    changed_.notify_all();
  }
  void did_output_audio(recording::AudioBufferPtr) override {}
  // The predicate also covers a frame that came before the call. After 60 s without one the result
  // is empty, which the caller must check. The list is copied under the lock, so later frames
  // don't change it.
  std::vector<std::uint32_t> wait_for_frames() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !seen_.empty(); });
    return seen_;
  }

 private:
  const int x_, y_;
  std::mutex mutex_;  // guards seen_
  std::condition_variable changed_;
  std::vector<std::uint32_t> seen_;
};


// A compositing manager announces itself by owning the selection _NET_WM_CM_S0 for screen 0.
// Interning creates the atom if nobody has used it yet, and such a selection simply has no owner,
// which reads as false.
bool compositor_running(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  const char name[] = "_NET_WM_CM_S0";
  // The length leaves out the terminating zero, which is not part of an atom's name. Replies are
  // allocated with malloc, hence std::free below.
  auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  auto* owner = atom ? xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr) : nullptr;
  const bool owned = owner && owner->owner != XCB_NONE;
  std::free(owner);
  std::free(atom);
  xcb_disconnect(c);
  return owned;
}

// Gives each test its own X server, window manager, overlay loop and output folder. Overlays are
// created, used and closed on the loop's side through on_loop, while xdotool and xwininfo act from
// outside as separate clients.
class Overlays : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb_.running()) GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/openbox", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0 ||
        access("/usr/bin/xwininfo", X_OK) != 0)
      GTEST_SKIP() << "openbox, xdotool or xwininfo is not available";
    const char* old = std::getenv("DISPLAY");
    if (old) saved_display_ = old;
    // Must come before the loop starts: start_xcb_overlay_loop is given no display, so the
    // environment has to name the private server.
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    manager_ = std::make_unique<testing::Spawned>(std::vector<std::string>{"openbox"}, xvfb_.display());
    ASSERT_TRUE(testing::wait_for_window_manager(xvfb_.display())) << "openbox never started";
    auto loop = linux_platform::start_xcb_overlay_loop();
    ASSERT_TRUE(loop);
    services_.loop = *loop;
    services_.registry = std::make_shared<recording::OverlayWindowRegistry>();
    services_.registration = std::make_shared<recording::RecordingOverlayRegistration>(
        services_.registry, std::make_shared<linux_platform::XcbWindowMapProbe>(), getpid(),
        [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); });
    // mkdtemp fills in the X's in place, so the template has to be a writable string.
    std::string templ = (fs::temp_directory_path() / "overlays-XXXXXX").string();
    folder_ = mkdtemp(templ.data());
  }
  // Posts f to the overlay loop and blocks until it has run, handing back its result. Capturing by
  // reference works because the caller's frame stays alive during the wait. With an empty function
  // it serves as a barrier for work posted earlier.
  template <class F>
  auto on_loop(F&& f) {
    using R = decltype(f());
    std::promise<R> done;
    services_.loop->post([&] {
      // A void result can't be passed to set_value, so that case runs f first and then only
      // signals.
      if constexpr (std::is_void_v<R>) {
        f();
        done.set_value();
      } else {
        done.set_value(f());
      }
    });
    return done.get_future().get();
  }

  // Also runs after a skipped or failed SetUp, so the loop, the overlays and the folder may each
  // be absent. Overlays are closed and released on the loop before services_ lets go of it, and
  // the window manager is stopped after that.
  void TearDown() override {
    if (services_.loop) {
      on_loop([&] {
        if (bubble_) bubble_->close();
        if (badge_) badge_->close();
        bubble_.reset();
        badge_.reset();
      });
    }
    services_ = {};
    manager_.reset();
    if (!folder_.empty()) fs::remove_all(folder_);
    if (saved_display_)
      setenv("DISPLAY", saved_display_->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }

  // Opens a bubble at the bottom right of a 1920x1080 recording whose output has the same size, so
  // screen and output pixels match. A single fixed pattern frame stands for the camera.
  void start_bubble() {
    recording::RecordingRequestDTO request;
    request.session_id = "overlay-session";
    request.output_directory = folder_;
    request.settings.camera = true;
    request.settings.camera_position = recording::CameraPosition::bottomRight;
    recording::RecordingConfigurationPlan plan;
    plan.capture_rect = {0, 0, 1920, 1080};
    plan.output_width = 1920;
    plan.output_height = 1080;
    const auto frame = testcam::pattern_frame(0, 1);
    auto made = on_loop([&] {
      return recording::RecordingCameraOverlay::create(
          services_, std::make_shared<recording::MonotonicHostClock>(), [frame] { return frame; }, request, plan,
          [] {});
    });
    ASSERT_TRUE(made);
    bubble_ = *made;
    ASSERT_TRUE(bubble_->capture_exclusion_application());
  }

  // Reads the numbers out of xwininfo's text, so "Width: 384" gives 384. A field that isn't found
  // gives -1, which happens when the window is gone, and matches no real size.
  Geometry geometry(std::uint32_t window) {
    const std::string out =
        testing::output_of({"xwininfo", "-id", std::to_string(window)}, xvfb_.display());
    auto field = [&](const char* name) {
      std::smatch m;
      const std::regex re(std::string(name) + R"(:\s+(-?\d+))");
      return std::regex_search(out, m, re) ? std::stoi(m[1]) : -1;
    };
    return {field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")};
  }

  // Waits (bounded) until the window has the geometry; answers the last seen.
  Geometry wait_for(std::uint32_t window, const std::function<bool(const Geometry&)>& done) {
    Geometry g;
    for (int attempt = 0; attempt < 200; ++attempt) {
      g = geometry(window);
      if (done(g)) break;
      std::this_thread::sleep_for(25ms);
    }
    return g;
  }

  // Reads the file afresh on each call. Failures are recorded with EXPECT and answered by a
  // default layout, since a function with a result can't use ASSERT.
  RecordedCameraLayout layout_file() {
    std::ifstream in(folder_ + "/camera-layout.json");
    std::stringstream s;
    s << in.rdbuf();
    auto parsed = core::json::parse_strict(s.str());
    EXPECT_TRUE(parsed) << s.str();
    if (!parsed) return {};
    auto layout = RecordedCameraLayout::from_json(*parsed, "$");
    EXPECT_TRUE(layout);
    return layout ? *layout : RecordedCameraLayout{};
  }

  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    testing::output_of(std::move(args), xvfb_.display());
  }

  // Declared first and so destroyed last, after the members that talk to this server.
  testing::Xvfb xvfb_{"1920x1080x24"};
  // Empty when DISPLAY was not set at all, which differs from being set to an empty string.
  std::optional<std::string> saved_display_;
  std::unique_ptr<testing::Spawned> manager_;
  recording::OverlayServices services_;
  std::string folder_;
  std::shared_ptr<recording::RecordingCameraOverlay> bubble_;
  std::shared_ptr<recording::RecordingShortcutOverlay> badge_;
};

TEST_F(Overlays, TheBubbleStartsInItsCornerAndFollowsDrags) {
  start_bubble();
  const std::uint32_t id = bubble_->window_number();
  // The bubble is 384x288 and sits 24 pixels from both edges: 1920 - 384 - 24 = 1512 and 1080 -
  // 288 - 24 = 768.
  EXPECT_EQ(geometry(id), (Geometry{1512, 768, 384, 288}));
  EXPECT_TRUE(services_.registry->contains(id));
  // Override-redirect windows are left alone by the window manager, so openbox neither places nor
  // frames the bubble.
  EXPECT_NE(testing::output_of({"xwininfo", "-id", std::to_string(id)}, xvfb_.display())
                .find("Override Redirect State: yes"),
            std::string::npos);
  EXPECT_NE(testing::output_of({"xprop", "-id", std::to_string(id), "_VELMORA_CAPTURE_SHARING"}, xvfb_.display())
                .find("= 0"),
            std::string::npos);
  RecordedCameraLayout first = layout_file();
  EXPECT_EQ(first.session_id, "overlay-session");
  // The layout holds fractions of the screen: 1512 / 1920 = 0.7875 and 768 / 1080 = 0.7111.
  EXPECT_NEAR(first.camera.rect.x, 0.7875, 1e-9);
  EXPECT_NEAR(first.camera.rect.y, 0.7111, 1e-4);
  ASSERT_EQ(first.camera.recorded_positions->size(), 1u);

  const auto epoch = recording::RecordingHostClock::now_nanoseconds().value();
  on_loop([&] { bubble_->start_segment(0, epoch); });
  // Past the right edge: stopped there.
  xdotool({"mousemove", "1700", "900", "mousedown", "1", "mousemove", "1800", "850", "sleep", "0.1", "mousemove",
           "2000", "800", "sleep", "0.1", "mouseup", "1"});
  // The first move already pushes x against the edge, so x alone would match too early. The height
  // settles it: the pointer goes from 900 to 800, and 768 - 100 = 668.
  const Geometry dragged = wait_for(id, [](const Geometry& g) { return g.x + g.width == 1920 && g.y == 668; });
  EXPECT_EQ(dragged, (Geometry{1536, 668, 384, 288}));
  std::this_thread::sleep_for(100ms);  // the release's rewrite is on the loop
  // An empty task: once it has run, work queued before it is done and the file can be read.
  on_loop([] {});
  RecordedCameraLayout moved = layout_file();
  EXPECT_DOUBLE_EQ(moved.camera.rect.x + moved.camera.rect.width, 1);
  EXPECT_GE(moved.camera.recorded_positions->size(), 2u);

  // Paused: the bubble moves, the log does not grow.
  on_loop([&] { bubble_->pause_segment(); });
  // Counted after the pause, so the number compared below holds nothing from the running segment.
  const std::size_t logged = layout_file().camera.recorded_positions->size();
  xdotool({"mousemove", "1700", "800", "mousedown", "1", "mousemove", "1600", "800", "sleep", "0.1", "mousemove",
           "1500", "800", "sleep", "0.1", "mouseup", "1"});
  // The pointer moves 200 pixels to the left, and 1536 - 200 = 1336.
  const Geometry paused = wait_for(id, [](const Geometry& g) { return g.x == 1336; });
  EXPECT_EQ(paused.x, 1336);
  on_loop([] {});
  EXPECT_EQ(layout_file().camera.recorded_positions->size(), logged);

  // Escape during a drag: back where it began.
  xdotool({"mousemove", "1500", "800", "mousedown", "1", "mousemove", "1400", "700", "sleep", "0.1", "mousemove",
           "1000", "500", "sleep", "0.1"});
  // Waits until the drag has visibly moved the window. Without this, the check after Escape could
  // pass at once on a bubble that had never left its place.
  wait_for(id, [](const Geometry& g) { return g.x != 1336; });
  xdotool({"key", "Escape", "mouseup", "1"});
  EXPECT_EQ(wait_for(id, [](const Geometry& g) { return g.x == 1336 && g.y == 668; }), (Geometry{1336, 668, 384, 288}));

  // The click left the keys with the bubble: an arrow nudges it by a pixel.
  xdotool({"key", "Right"});
  EXPECT_EQ(wait_for(id, [](const Geometry& g) { return g.x == 1337; }).x, 1337);

  // bubble_ stays set, so TearDown calls close on it a second time.
  on_loop([&] { bubble_->close(); });
  EXPECT_FALSE(services_.registry->contains(id));
}

TEST_F(Overlays, TheBadgeShowsCentredExpiresAndLetsClicksThrough) {
  auto made = on_loop([&] {
    return recording::RecordingShortcutOverlay::create(services_, {0, 0, 1920, 1080},
                                                       recording::RecordingShortcutOverlay::default_clock(),
                                                       recording::RecordingShortcutOverlay::default_secure_input());
  });
  badge_ = made;
  const std::uint32_t id = badge_->window_number();
  ASSERT_TRUE(badge_->capture_exclusion_application());
  // While idle the badge is a 2x2 window at the bottom centre: 960 - 1 = 959 and 1080 - 2 = 1078.
  EXPECT_EQ(geometry(id), (Geometry{959, 1078, 2, 2}));

  const std::vector<std::string> keys{"Control", "Shift", "4"};
  // Drawn here with the same keys and screen size, so the expected width follows the font in use
  // and is not a fixed number.
  const auto bitmap = recording::shortcut_badge_bitmap(keys, 1920, 1080, 1);
  ASSERT_TRUE(bitmap);
  const double now = recording::RecordingShortcutOverlay::default_clock()();
  // The expiry is a time on the badge's own clock, 1.5 s ahead, which is why `now` is read from
  // default_clock.
  on_loop([&] { badge_->receive({1, keys, now + 1.5}); });
  const Geometry shown = wait_for(id, [](const Geometry& g) { return g.width > 2; });
  EXPECT_EQ(shown.width, bitmap->picture.width());
  EXPECT_NEAR(shown.x + shown.width / 2.0, 960, 1);
  // The bitmap's rect.y counts up from the bottom of the screen while X counts down from the top,
  // so the window's lower edge is subtracted from 1080.
  EXPECT_NEAR(1080 - (shown.y + shown.height), bitmap->rect.y, 1);

  // A click on the badge reaches the window below it.
  xcb_connection_t* c = xcb_connect(xvfb_.display().c_str(), nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t below = xcb_generate_id(c);
  // X reads the values in the order of the mask bits: background pixel, override-redirect, event
  // mask. A different order would assign them wrongly.
  const std::uint32_t values[] = {0x0000FF, 1, XCB_EVENT_MASK_BUTTON_PRESS};
  // Spans the full width from y = 700 to the bottom, so it lies under the badge. Being
  // override-redirect, it is mapped without openbox taking part.
  xcb_create_window(c, XCB_COPY_FROM_PARENT, below, screen->root, 0, 700, 1920, 380, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c, below);
  // The answer is not used. Waiting for the reply flushes the requests and makes sure the server
  // has handled the create and map before it.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  // The badge raises itself over the newcomer.
  auto stacked_above = [&] {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    int badge_at = -1, below_at = -1;
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      if (children[i] == id) badge_at = i;
      if (children[i] == below) below_at = i;
    }
    std::free(tree);
    return badge_at > below_at && below_at >= 0;
  };
  bool above = false;
  for (int attempt = 0; attempt < 200 && !above; ++attempt) {
    above = stacked_above();
    if (!above) std::this_thread::sleep_for(25ms);
  }
  EXPECT_TRUE(above);
  xdotool({"mousemove", std::to_string(shown.x + shown.width / 2), std::to_string(shown.y + shown.height / 2),
           "click", "1"});
  bool clicked = false;
  for (int attempt = 0; attempt < 200 && !clicked; ++attempt) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      // The top bit marks events sent by another client and is masked off before the type is
      // compared.
      clicked = clicked || (e->response_type & 0x7f) == XCB_BUTTON_PRESS;
      std::free(e);
    }
    if (!clicked) std::this_thread::sleep_for(25ms);
  }
  EXPECT_TRUE(clicked);
  xcb_disconnect(c);

  // Gone after its expiry: back to the idle 2 x 2 window.
  EXPECT_EQ(wait_for(id, [](const Geometry& g) { return g.width == 2; }), (Geometry{959, 1078, 2, 2}));
}

TEST_F(Overlays, TheRecordedScreenShowsTheDesktopWhereTheBubbleIs) {
  if (access("/usr/bin/xterm", X_OK) != 0) GTEST_SKIP() << "xterm is not available";
  testing::Spawned backdrop({"xterm", "-T", "backdrop", "-bg", "red", "-maximized"}, xvfb_.display());
  // The server's own pixels: a capture would leave the bubble out.
  testing::RootPainter screen(xvfb_.display());
  // Waits until the pixel at (1700, 900), which the bubble covers once it is open, is red or stops
  // being red. A failed read counts as neither and is tried again, for up to 1200 * 50 ms = 60 s
  // of sleeping.
  auto screen_shows = [&](bool red) {
    for (int attempt = 0; attempt < 1200; ++attempt) {
      if (const auto shown = screen.shown(1700, 900); shown && (*shown == kRed) == red) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  };
  // Red has to be seen before the bubble starts; otherwise "not red" below could just mean that
  // the backdrop wasn't drawn yet.
  ASSERT_TRUE(screen_shows(true));
  start_bubble();
  ASSERT_TRUE(screen_shows(false)) << "the bubble never showed";

  // Handed to the stream as a plain pointer, so it is declared first and outlives the stream.
  PointProbe probe(1700, 900);
  recording::StreamConfiguration configuration;
  configuration.source_rect = {0, 0, 1920, 1080};
  configuration.width = 1920;
  configuration.height = 1080;
  configuration.minimum_frame_interval = recording::MediaTime::make(1, 30);
  configuration.queue_depth = 5;
  // The registry passed in is the one the bubble's window was entered in.
  linux_platform::ScreenStream stream(recording::DisplayContentFilter{"screen", {}}, configuration, nullptr,
                                      services_.registry, std::make_shared<linux_platform::PulseAudioSources>());
  ASSERT_TRUE(stream.add_output(recording::StreamOutputType::screen, &probe));
  // start and stop report through a callback, so a promise turns each into something the test can
  // wait for.
  std::promise<protocol::NativeResult<void>> started;
  stream.start([&](protocol::NativeResult<void> r) { started.set_value(std::move(r)); });
  ASSERT_TRUE(started.get_future().get());
  xdotool({"mousemove", "100", "100"});
  const std::vector<std::uint32_t> seen = probe.wait_for_frames();
  std::promise<protocol::NativeResult<void>> stopped;
  stream.stop([&](protocol::NativeResult<void> r) { stopped.set_value(std::move(r)); });
  ASSERT_TRUE(stopped.get_future().get());
  // With no frames the loop below would check nothing and pass.
  ASSERT_FALSE(seen.empty());
  // The screen itself shows the bubble at this point, so red in the frames means that they hold
  // the desktop behind it.
  for (std::uint32_t rgb : seen) EXPECT_EQ(rgb, kRed);
}

TEST_F(Overlays, WithACompositingManagerTheWindowsHaveAnAlphaChannel) {
  if (access("/usr/bin/xcompmgr", X_OK) != 0) GTEST_SKIP() << "xcompmgr is not available";
  testing::Spawned compositor({"xcompmgr"}, xvfb_.display());
  bool compositing = false;
  // The selection must be owned before the new loop starts, or that loop would choose its visual
  // as if there were no compositor.
  for (int attempt = 0; attempt < 200 && !compositing; ++attempt) {
    compositing = compositor_running(xvfb_.display());
    if (!compositing) std::this_thread::sleep_for(25ms);
  }
  ASSERT_TRUE(compositing) << "xcompmgr never took the compositing selection";
  // The loop chooses its visual when it starts: a fresh one sees the compositor.
  on_loop([&] { badge_.reset(); });
  auto loop = linux_platform::start_xcb_overlay_loop();
  ASSERT_TRUE(loop);
  // Replaces the loop that SetUp started before the compositor was running. start_bubble and
  // on_loop use the new one from here on.
  services_.loop = *loop;
  start_bubble();
  const std::uint32_t id = bubble_->window_number();
  const std::string info = testing::output_of({"xwininfo", "-id", std::to_string(id)}, xvfb_.display());
  // A depth of 32 is 24 bits of colour and 8 of alpha.
  EXPECT_NE(info.find("Depth: 32"), std::string::npos) << info;
  EXPECT_EQ(geometry(id), (Geometry{1512, 768, 384, 288}));
  // Closed here and not left to TearDown, because the compositor is a local object and ends with
  // the test body.
  on_loop([&] {
    bubble_->close();
    bubble_.reset();
  });
}

}  // namespace
}  // namespace velmora::native
