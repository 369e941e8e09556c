/*
 * Exercises capture_frozen_target, which cuts a selected region out of a display image frozen
 * earlier and stores it as a new session. The fixture freezes two neighbouring displays as real
 * PNG files, registers them under one capture and runs the crop to completion over a one-thread
 * pool. One test follows a successful cut through the state it touches: session, captured target,
 * recent region and metrics. The other runs a table of refusals and checks that a failed crop
 * leaves no new session and no recent region behind.
 */
#include "capture/frozen_capture/target.h"

#include <gtest/gtest.h>

#include "capture/session/session_commands.h"
#include "capture_fakes.h"
#include "capture_test_support.h"
#include "core/uuid.h"
#include "session/session_test_support.h"

namespace velmora::capture::frozen_capture {
namespace {

namespace fs = std::filesystem;
using core::json::Json;

// cache stands before state because members are initialised in declaration order and make_state
// needs the folder's path. It is likewise destroyed after the state that points into it.
struct Frozen {
  capture::session::testing::ScratchFolder cache;
  bridge::AppStatePtr state = make_state(cache.path());
  std::string capture = core::Uuid::v4().to_string();
  asio::thread_pool blocking{1};
  FrozenDisplayCapture frame;

  static bridge::AppStatePtr make_state(const fs::path& cache) {
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (cache / "config").c_str(), 1);
    // The environment is set before AppState is built, so paths it takes from these variables fall
    // in the scratch folder.
    auto made = std::make_shared<commands::AppState>();
    made->recent_regions =
        recent_region::RecentRegionStore::load(cache / "config" / "recent-region.json").value();
    return made;
  }

  Frozen() {
    // Display A covers x from 0 to 40 points and B from 40 to 80. At scale 2 a frame of 40 by 30
    // points needs the 80 by 60 pixels written here.
    for (auto [id, x] : {std::pair{"A", 0.0}, std::pair{"B", 40.0}}) {
      auto paths = state->sessions.create_image(capture::session::OutputFormat::png).value();
      testing::write_png(paths.source, {.width = 80, .height = 60, .pixels = std::vector<std::uint8_t>(80 * 60 * 3, 9)});
      FrozenDisplayCapture f{paths.id, paths.source.string(), 80, 60, 2, "srgb",
                             testing::display(id, {x, 0, 40, 30}, 2), nullptr};
      if (std::string(id) == "A") frame = f;
      EXPECT_TRUE(state->frozen_captures.insert(capture, f));
    }
  }
  // Joining first lets work still on the pool finish while the state and the scratch folder exist.
  ~Frozen() { blocking.join(); }

  std::string label(const std::string& display) { return "capture-" + capture + "-" + display; }
  std::expected<Json, bridge::CommandError> crop(platform::types::CaptureRequest request, std::string op,
                                                   std::string caller) {
    return testing::run_command(
        capture_frozen_target({caller}, state, blocking.get_executor(), capture, std::move(request), std::move(op)));
  }
  std::size_t crop_samples() {
    std::size_t n = 0;
    for (const auto& e : state->metrics.events()) n += e.operation == bridge::MetricOperation::frozen_capture_crop;
    return n;
  }
  std::size_t session_count() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(state->sessions.root()), {}));
  }
};

TEST(CaptureFrozenTarget, CutsTheSelectionIntoANewSession) {
  Frozen f;
  // At scale 2 the edges 10.25 and 20.25 points lie at 20.5 and 40.5 pixels. Rounded outward they
  // become 20 and 41, hence 21 pixels instead of 20.
  auto request = testing::region("A", {10.25, 10.25, 10, 10});
  auto answer = f.crop(request, core::Uuid::v4().to_string(), f.label("A"));
  ASSERT_TRUE(answer) << answer.error().to_json_text();
  auto paths = f.state->sessions.get_owned((*answer)["sessionId"].get<std::string>(), f.label("A")).value();
  EXPECT_EQ(*answer, (Json{{"sessionId", paths.id},
                           {"sourcePath", paths.source.string()},
                           {"widthPixels", 21},
                           {"heightPixels", 21},
                           {"scaleFactor", 2.0},
                           {"colorSpace", "srgb"},
                           {"target", request.to_json()}}));
  EXPECT_EQ(testing::read_png(paths.source).width, 21u);
  EXPECT_FALSE(fs::exists(paths.directory / "frozen-crop.tmp.png"));
  EXPECT_EQ(f.state->captured_targets.get(paths.id).value(), request);
  EXPECT_EQ(f.state->recent_regions.current()->rect_points, request.rect_points);
  EXPECT_EQ(f.crop_samples(), 1u);
  EXPECT_TRUE(fs::exists(f.frame.source_path));  // the frozen frame itself is never changed
}

TEST(CaptureFrozenTarget, Failures) {
  struct Case {
    const char* name;
    std::string caller_display;
    platform::types::CaptureRequest request;
    std::function<void(Frozen&, const std::string& op)> prepare;
    std::string error;
    // Tells how far the crop got: 0 for a refusal before the cutting, 1 when the cutting itself
    // was tried and failed, as with the truncated PNG.
    std::size_t crop_samples;
  };
  auto none = [](Frozen&, const std::string&) {};
  // A selection 5.00001 points wide from x 35 ends at 40.00001, just past A's edge at 40, and that
  // is enough for a refusal.
  const Case cases[] = {
      {"display B from display A's overlay", "A", testing::region("B", {45, 5, 5, 5}), none,
       R"({"code":"invalidTarget","message":"The frozen capture session does not belong to this editor.","recoverable":false})",
       0},
      {"frames released", "A", testing::region("A", {5, 5, 5, 5}),
       [](Frozen& f, const std::string&) { f.state->frozen_captures.cleanup_group(f.capture, f.state->sessions); },
       R"({"code":"captureUnavailable","message":"The frozen desktop frame is no longer available. Start capture again.","recoverable":true})",
       0},
      {"past the display's edge", "A", testing::region("A", {35, 5, 5.00001, 5}), none,
       R"({"code":"invalidTarget","message":"The selected target extends outside the frozen display. Select a target on one display.","recoverable":true})",
       0},
      {"cancelled before it began", "A", testing::region("A", {5, 5, 5, 5}),
       [](Frozen& f, const std::string& op) { (void)capture::session::cancel_capture(f.state, op); },
       R"({"code":"captureUnavailable","message":"Screen capture was cancelled.","recoverable":true})", 0},
      {"frame file damaged", "A", testing::region("A", {5, 5, 5, 5}),
       [](Frozen& f, const std::string&) { fs::resize_file(f.frame.source_path, 40); },
       R"({"code":"outputFailed","message":"The frozen screenshot could not be prepared.","recoverable":true})", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Frozen f;
    const std::string op = core::Uuid::v4().to_string();
    c.prepare(f, op);
    // Counted after prepare, since releasing the frames may itself remove sessions. Counting
    // earlier would blame the crop for that change.
    const auto sessions_before = f.session_count();
    auto answer = f.crop(c.request, op, f.label(c.caller_display));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().to_json_text(), c.error);
    EXPECT_EQ(f.crop_samples(), c.crop_samples);
    EXPECT_EQ(f.session_count(), sessions_before);
    EXPECT_FALSE(f.state->recent_regions.current());
  }
}

}  // namespace
}  // namespace velmora::capture::frozen_capture
