// The camera bubble over a fake overlay loop: its first file and window, drags
// and keys against the segment timeline, write failures and the end.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <variant>

#include "recording/recording_camera_overlay.h"
#include "support/fake_overlay.h"

namespace velmora::native::recording {
namespace {

namespace fs = std::filesystem;
using video_edit_models::NormalizedVideoRectDTO;
using video_edit_models::VideoCameraPositionDTO;

// Time moves only when a test sets now. The starting value, 5 s, lies before kEpoch at 7 s, so
// tests that log moves set the clock past the epoch first.
class FakeClock final : public HostClock {
 public:
  std::optional<std::uint64_t> now_nanoseconds() const override { return now; }
  std::uint64_t now = 5'000'000'000;
};

class AlwaysMapped final : public WindowMapProbe {
 public:
  bool is_mapped(std::uint32_t) const override { return true; }
};

// Segment epochs and clock values are host nanoseconds while the log holds milliseconds, so kEpoch
// + 1000 * kMs is one second into a segment that began at kEpoch.
constexpr std::uint64_t kEpoch = 7'000'000'000;
constexpr std::uint64_t kMs = 1'000'000;

class CameraOverlayTest : public ::testing::Test {
 protected:
  CameraOverlayTest() {
    std::string templ = (fs::temp_directory_path() / "camera-overlay-XXXXXX").string();
    folder_ = mkdtemp(templ.data());
    request_.session_id = "session-1";
    request_.output_directory = folder_;
    request_.settings.camera = true;
    request_.settings.camera_position = CameraPosition::bottomRight;
    plan_.capture_rect = {0, 0, 1920, 1080};
    plan_.output_width = 1920;
    plan_.output_height = 1080;
    services_.loop = loop_;
    services_.registry = registry_;
    // The last argument stands in for sleeping and returns at once, so a wait in the registration
    // costs the tests no time. 4242 is the process id read back through
    // capture_exclusion_application().
    services_.registration = std::make_shared<RecordingOverlayRegistration>(
        registry_, std::make_shared<AlwaysMapped>(), 4242, [](std::chrono::milliseconds) {});
  }
  ~CameraOverlayTest() override {
    // The bubble goes first because its writer works inside the folder. Left to member
    // destruction, it would still be alive while the folder is being removed.
    overlay_.reset();
    fs::remove_all(folder_);
  }

  protocol::NativeResult<std::shared_ptr<RecordingCameraOverlay>> create() {
    // The frame lambda reads frame_ anew at each call, so a test can swap the picture after the
    // start. Both lambdas capture the fixture, which must therefore outlive the overlay.
    return RecordingCameraOverlay::create(services_, clock_, [this] { return frame_; }, request_, plan_, [this] {
      ++failures_;
      failed_on_ = std::this_thread::get_id();
    });
  }
  void start() {
    auto made = create();
    ASSERT_TRUE(made);
    overlay_ = *made;
  }
  std::string file() const { return folder_ + "/camera-layout.json"; }
  // What the bubble's writer has put on disk once its rewrites are done.
  RecordedCameraLayout on_disk() const {
    // Rewrites happen on another thread, so the file may lag behind the last move until they are
    // settled. Before start() there is no overlay to wait for.
    if (overlay_) overlay_->settle_layout_writes();
    std::ifstream in(file());
    std::stringstream s;
    s << in.rdbuf();
    auto parsed = core::json::parse_strict(s.str());
    EXPECT_TRUE(parsed);
    auto layout = RecordedCameraLayout::from_json(*parsed, "$");
    EXPECT_TRUE(layout);
    // An unreadable layout becomes a default one, so the caller's comparison can still run after
    // the failure has been reported.
    return layout ? *layout : RecordedCameraLayout{};
  }
  testing::FakeWindowState& window() { return *loop_->windows.at(0); }
  // With release set to false the button stays down, which leaves the drag open for Escape to end.
  void drag(OverlayPoint from, OverlayPoint to, bool release = true) {
    overlay_->pointer_pressed(from);
    overlay_->pointer_dragged(to);
    if (release) overlay_->pointer_released(to);
  }
  std::vector<std::int64_t> logged_times() const {
    std::vector<std::int64_t> out;
    for (const auto& p : *overlay_->layout().camera.recorded_positions) out.push_back(p.source_time_ms);
    return out;
  }

  std::string folder_;
  RecordingRequestDTO request_;
  RecordingConfigurationPlan plan_;
  std::shared_ptr<testing::FakeOverlayLoop> loop_ = std::make_shared<testing::FakeOverlayLoop>();
  std::shared_ptr<OverlayWindowRegistry> registry_ = std::make_shared<OverlayWindowRegistry>();
  OverlayServices services_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  CameraFramePtr frame_;
  // Atomic because the failure callback runs on a different thread from the test.
  std::atomic<int> failures_ = 0;
  std::thread::id failed_on_;
  std::shared_ptr<RecordingCameraOverlay> overlay_;
};

// Rows are packed at four bytes per pixel: 1280 pixels give a stride of 5120 bytes, and 720 rows
// give 3,686,400 bytes. The cast comes before the multiplication so that the product is computed
// as size_t.
CameraFramePtr grey_frame(int w, int h) {
  auto f = std::make_shared<CameraFrame>();
  f->width = w;
  f->height = h;
  f->stride = w * 4;
  f->bgra.assign(static_cast<std::size_t>(f->stride) * h, 128);
  return f;
}

TEST_F(CameraOverlayTest, StartsWithTheFileAndTheBubbleInItsCorner) {
  frame_ = grey_frame(1280, 720);
  start();
  // The width is 0.2 * 1920 = 384 pixels and the height is three quarters of that, 288, although
  // the camera frame is 16:9. The left edge is 0.7875 * 1920 = 1512, which leaves 1920 - 1512 -
  // 384 = 24 pixels on the right; 1080 - 768 - 288 leaves the same 24 below.
  const NormalizedVideoRectDTO rect{0.7875, 768.0 / 1080, 0.2, 288.0 / 1080};
  RecordedCameraLayout expected;
  expected.session_id = "session-1";
  expected.camera.visible = true;
  expected.camera.rect = rect;
  expected.camera.mirrored = true;
  expected.camera.border_visible = true;
  expected.camera.recorded_positions = std::vector<VideoCameraPositionDTO>{{0, rect}};
  EXPECT_EQ(on_disk(), expected);
  EXPECT_EQ(window().frame, (image::PixelRect{1512, 768, 384, 288}));
  EXPECT_EQ(window().picture, (std::pair{384, 288}));
  EXPECT_FALSE(window().options.click_through);
  EXPECT_TRUE(registry_->contains(window().id));
  // There is exactly one timer, and its interval is a thirtieth of a second cut to whole
  // nanoseconds.
  EXPECT_EQ(loop_->timer_intervals(), std::vector<std::chrono::nanoseconds>{std::chrono::nanoseconds(33'333'333)});
  const auto app = overlay_->capture_exclusion_application();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->pid, 4242);
}

TEST_F(CameraOverlayTest, MirroringAndRingFollowTheSettings) {
  struct Case {
    const char* name;
    std::optional<bool> preview_mirrored;
    std::optional<RecordingPresentationDTO> presentation;
    bool mirrored;
    bool border;
  };
  RecordingPresentationDTO no_border;
  no_border.camera_border = false;
  const Case cases[] = {{"defaults", std::nullopt, std::nullopt, true, true},
                        {"preview not mirrored", false, std::nullopt, false, true},
                        {"presentation without border", std::nullopt, no_border, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous pass left its layout file behind, and create() refuses to start over an
    // existing one.
    fs::remove(file());
    request_.settings.camera_preview_mirrored = c.preview_mirrored;
    request_.settings.presentation = c.presentation;
    auto made = create();
    ASSERT_TRUE(made);
    EXPECT_EQ((*made)->layout().camera.mirrored, c.mirrored);
    EXPECT_EQ((*made)->layout().camera.border_visible, c.border);
  }
}

TEST_F(CameraOverlayTest, AnEarlierLayoutFileRefusesTheStartAndShowsNothing) {
  { std::ofstream(file()) << "{}"; }
  const auto made = create();
  ASSERT_FALSE(made);
  const auto* e = std::get_if<protocol::NativeServiceError>(&made.error());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, protocol::NativeErrorCode::outputFailed);
  // The refusal must come without side effects: no window was opened and no refresh timer was left
  // running.
  EXPECT_TRUE(loop_->windows.empty());
  EXPECT_TRUE(loop_->timer_intervals().empty());
  std::ifstream in(file());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{}");
}

TEST_F(CameraOverlayTest, DragsAreLoggedOnlyWhileASegmentRecords) {
  start();
  clock_->now = kEpoch;
  overlay_->start_segment(0, kEpoch);
  // The bubble's creation and the segment's start both fall on 0 ms, and the log keeps one entry
  // for that time, not two.
  EXPECT_EQ(logged_times(), (std::vector<std::int64_t>{0}));

  clock_->now = kEpoch + 1000 * kMs;
  // The press lies inside the bubble, which spans 1512 to 1896 across and 768 to 1056 down. Only
  // the pointer's travel counts: -100 on both axes takes the corner to 1412, 668.
  drag({1600, 800}, {1500, 700});
  EXPECT_EQ(window().frame, (image::PixelRect{1412, 668, 384, 288}));
  EXPECT_EQ(on_disk().camera.recorded_positions->size(), 2u);
  EXPECT_EQ(on_disk().camera.recorded_positions->back().source_time_ms, 1000);
  EXPECT_DOUBLE_EQ(on_disk().camera.rect.x, 1412.0 / 1920);

  overlay_->pause_segment();
  clock_->now = kEpoch + 3000 * kMs;
  // While paused the window still follows the pointer, from 1412 to 1312, but the log stays at two
  // entries.
  drag({1500, 700}, {1400, 700});
  EXPECT_EQ(window().frame.x, 1312);
  EXPECT_EQ(on_disk().camera.recorded_positions->size(), 2u);

  // The next segment starts at 1,500 ms of active time: the bubble's place
  // then is logged there, and later moves count from the new epoch.
  overlay_->start_segment(1500, kEpoch + 4000 * kMs);
  // The clock is 250 ms past the new epoch, so this drag is logged at 1500 + 250 = 1750 ms. The
  // paused time does not count.
  clock_->now = kEpoch + 4250 * kMs;
  drag({1400, 700}, {1300, 700});
  EXPECT_EQ(logged_times(), (std::vector<std::int64_t>{0, 1000, 1500, 1750}));
}

TEST_F(CameraOverlayTest, DragsStopAtTheEdgeAndEscapeGoesBackToTheStart) {
  start();
  overlay_->start_segment(0, kEpoch);
  clock_->now = kEpoch + 100 * kMs;
  // The pointer travels 300 pixels to the right, but only 24 are free, so the bubble stops with
  // its left edge at 1536 and its right edge at 1920.
  drag({1600, 800}, {1900, 800});
  EXPECT_DOUBLE_EQ(overlay_->layout().camera.rect.x + overlay_->layout().camera.rect.width, 1);
  EXPECT_EQ(window().frame.x + window().frame.width, 1920);

  const image::PixelRect before = window().frame;
  clock_->now = kEpoch + 200 * kMs;
  drag({1700, 800}, {1000, 300}, false);
  EXPECT_NE(window().frame, before);
  clock_->now = kEpoch + 300 * kMs;
  // Escape returns the bubble to where this drag began, not to its first corner. The return is
  // logged as a new position at 300 ms, and the entry at 200 ms stays, since the bubble really was
  // there.
  overlay_->key_pressed(OverlayKey::escape);
  EXPECT_EQ(window().frame, before);
  // Motions after Escape while the button is still down move nothing.
  overlay_->pointer_dragged({900, 200});
  overlay_->pointer_released({900, 200});
  EXPECT_EQ(window().frame, before);
  EXPECT_EQ(on_disk().camera.recorded_positions->back().rect, overlay_->layout().camera.rect);
  EXPECT_EQ(logged_times(), (std::vector<std::int64_t>{0, 100, 200, 300}));
  // Two drags have been started by now, so at least two focus requests are expected; further ones
  // are allowed.
  EXPECT_GE(window().focus_requests, 2);
}

TEST_F(CameraOverlayTest, ArrowKeysNudgeByOnePixel) {
  start();
  struct Case {
    OverlayKey key;
    std::int32_t dx, dy;
  };
  const Case cases[] = {{OverlayKey::left, -1, 0}, {OverlayKey::up, 0, -1}, {OverlayKey::right, 1, 0},
                        {OverlayKey::down, 0, 1}, {OverlayKey::other, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    const image::PixelRect before = window().frame;
    // The layout stores fractions of the capture area while the window uses whole pixels, so each
    // nudge must survive the conversion as exactly one pixel.
    overlay_->key_pressed(c.key);
    EXPECT_EQ(window().frame, (image::PixelRect{before.x + c.dx, before.y + c.dy, 384, 288}));
    // No segment is running here, yet the file's current rect follows each move; only the position
    // log depends on recording.
    EXPECT_EQ(on_disk().camera.rect, overlay_->layout().camera.rect);
  }
  // Escape without a drag is not the bubble's.
  const image::PixelRect before = window().frame;
  overlay_->key_pressed(OverlayKey::escape);
  EXPECT_EQ(window().frame, before);
}

TEST_F(CameraOverlayTest, AFailedWriteFailsTheRecordingButTheFinalFileIsStillWritten) {
  start();
  overlay_->start_segment(0, kEpoch);
  // With the folder gone, the rewrite caused by the next drag has nowhere to go and fails.
  fs::remove_all(folder_);
  clock_->now = kEpoch + 100 * kMs;
  drag({1600, 800}, {1500, 800});
  // Settling waits for the background rewrite and returns its failure, so the checks that follow
  // do not race with the writer.
  EXPECT_FALSE(overlay_->settle_layout_writes());
  EXPECT_TRUE(overlay_->failed());
  EXPECT_EQ(failures_, 1);
  // The rewrite (and so its failure) happened away from the painting thread.
  EXPECT_NE(failed_on_, std::this_thread::get_id());
  // Failed for good: the bubble stays where it is.
  const image::PixelRect stuck = window().frame;
  drag({1500, 800}, {1400, 800});
  EXPECT_EQ(window().frame, stuck);

  // The folder has to exist again before finish(), which still writes the final file after the
  // failure. The call nevertheless returns an error, so the earlier failure is not hidden by the
  // later success.
  fs::create_directory(folder_);
  const auto finished = overlay_->finish(5000);
  ASSERT_FALSE(finished);
  EXPECT_EQ(std::get<protocol::NativeServiceError>(finished.error()).code, protocol::NativeErrorCode::outputFailed);
  EXPECT_TRUE(fs::exists(file()));
}

TEST_F(CameraOverlayTest, FinishCutsTheLogAtTheFinalDuration) {
  start();
  overlay_->start_segment(0, kEpoch);
  // The times lie before, exactly at and 40 ms past the final duration of 5000. The end itself is
  // kept, and no later entry remains.
  for (std::uint64_t t : {4000, 5000, 5040}) {
    clock_->now = kEpoch + t * kMs;
    overlay_->key_pressed(OverlayKey::left);
  }
  ASSERT_TRUE(overlay_->finish(5000));
  EXPECT_EQ(logged_times(), (std::vector<std::int64_t>{0, 4000, 5000}));
  EXPECT_EQ(on_disk().camera.recorded_positions->size(), 3u);
  // Finished: a later move is shown but not logged.
  clock_->now = kEpoch + 6000 * kMs;
  overlay_->key_pressed(OverlayKey::left);
  EXPECT_EQ(logged_times().size(), 3u);
}

TEST_F(CameraOverlayTest, RefreshDrawsOnlyNewFramesAndCloseEndsEverything) {
  start();
  EXPECT_FALSE(window().picture);  // no frame yet: nothing drawn, nothing reported
  frame_ = grey_frame(640, 480);
  loop_->tick();
  EXPECT_EQ(window().pictures_shown, 1);
  // The same frame object is offered again, so nothing is drawn and the count stays at one.
  loop_->tick();
  EXPECT_EQ(window().pictures_shown, 1);
  // This frame has the same size and bytes as the last one but is a new object. It must be drawn,
  // so frames are not told apart by their contents.
  frame_ = grey_frame(640, 480);
  loop_->tick();
  EXPECT_EQ(window().pictures_shown, 2);

  const std::uint32_t id = window().id;
  overlay_->close();
  // A second close must do no harm; the checks below see one closed window, no registration, no
  // timer and no reported failure.
  overlay_->close();
  EXPECT_FALSE(window().open);
  EXPECT_FALSE(registry_->contains(id));
  EXPECT_TRUE(loop_->timer_intervals().empty());
  EXPECT_EQ(failures_, 0);
}

}  // namespace
}  // namespace velmora::native::recording
