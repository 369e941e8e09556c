/*
 * Checks where a preview window is placed and how a picture is scaled into it, then sends
 * quick-look and application-drag commands through DeliveryFixture. The geometry tests are tables
 * of plain calls. The command tests pass a window name as the last argument and compare replies in
 * full; the fixture's shell records or answers what a command asks of it. Files, library rows and
 * environment variables have to be in place before the command that depends on them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "../../delivery/delivery_test_support.h"
#include "history/file_actions/preview_geometry.h"
#include "shell/current_application/application.h"

namespace velmora::history::file_actions {
namespace {

using core::json::Json;
using delivery_testing::DeliveryFixture;

// The requested size is cut to the work area less 16 on each side, but to no less than 1, and then
// centred from the area's own origin. With 20 x 10 the margins use up everything, so 1 x 1 is left
// at (19 / 2, 9 / 2) = (9, 4).
TEST(PreviewGeometry, LimitedToTheWorkAreaLessAMarginAndCentred) {
  struct Case {
    PreviewRect work;
    PreviewRect expected;
  };
  const Case cases[] = {
      {{0, 0, 600, 400}, {16, 16, 568, 368}},
      {{100, 50, 1920, 1080}, {100 + 600, 50 + 300, 720, 480}},
      {{-1280, 0, 1280, 1024}, {-1280 + 280, 272, 720, 480}},
      {{0, 0, 20, 10}, {9, 4, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.work.width);
    EXPECT_EQ(place_preview(720, 480, c.work), c.expected);
  }
}

// One scale serves both sides: 3840 x 2160 shrinks by 720 / 3840 to 720 x 405, and the spare 75
// rows give y = 37 after rounding down. A side that would round to nothing is held at 1.
TEST(PreviewGeometry, PicturesFitInsideTheWindowAndAreNeverEnlarged) {
  struct Case {
    const char* name;
    int width, height, box_width, box_height;
    PreviewRect expected;
  };
  const Case cases[] = {
      {"a 4K capture in the 720 x 480 window", 3840, 2160, 720, 480, {0, 37, 720, 405}},
      {"a tall capture", 1000, 4000, 720, 480, {300, 0, 120, 480}},
      {"a small picture stays at its size, centred", 300, 200, 720, 480, {210, 140, 300, 200}},
      {"exactly the window", 720, 480, 720, 480, {0, 0, 720, 480}},
      {"a one-pixel-high strip keeps a pixel", 4000, 1, 720, 480, {0, 239, 720, 1}},
      {"no room at all", 100, 100, 0, 0, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fit_picture(c.width, c.height, c.box_width, c.box_height), c.expected);
  }
}

TEST(QuickLook, PreviewsOnlyCheckedMediaFromTheHistoryWindows) {
  DeliveryFixture f;
  const std::string good = history::test_support::write_file(f.temp.file("a.png"), delivery_testing::png(2, 2));
  const std::string bad = history::test_support::write_file(f.temp.file("b.png"), "not a png at all");
  auto id_of = [&](const std::string& path) {
    return f.library->record_external_screenshot(path, history::types::HistoryMimeType::png, 2, 2).value().id;
  };
  // Recording accepts the text file as a PNG, so its refusal below comes from the check made when
  // the preview is requested.
  const std::string good_id = id_of(good), bad_id = id_of(bad);
  const Json unavailable{{"code", "historyUnavailable"}, {"message", "The local file action is unavailable."},
                         {"recoverable", true}};
  EXPECT_EQ(f.call("quick_look_history_item", {{"id", bad_id}}, "history").reply.value, unavailable);
  // A good picture asked for from the wrong window gets the same reply as a bad picture.
  EXPECT_EQ(f.call("quick_look_history_item", {{"id", good_id}}, "coordinator").reply.value, unavailable);
  EXPECT_TRUE(f.call("quick_look_history_item", {{"id", good_id}}, "history-quick").reply.ok);
  EXPECT_EQ(f.shell->previewed(), std::vector<std::string>{good});
  // Set last because it makes even the request that worked above fail.
  f.shell->main_thread_answers = false;
  EXPECT_EQ(f.call("quick_look_history_item", {{"id", good_id}}, "history").reply.value, unavailable);
}

TEST(CurrentApplication, TheInstalledDesktopEntryStandsForTheApplication) {
  DeliveryFixture f;
  const auto home = f.temp.path() / "home-data";
  const auto system = f.temp.path() / "system";
  std::filesystem::create_directories(system / "applications");
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_DIRS", ("relative:" + system.string()).c_str(), 1);
  // Neither data folder holds an entry yet, so there is nothing to drag and the command below
  // reports its error.
  EXPECT_EQ(shell::current_application::installed_desktop_entry(), std::nullopt);
  const Json origin{{"schemaVersion", 1}, {"x", 1}, {"y", 1}, {"viewportWidth", 10}, {"viewportHeight", 10}};
  const Json drag_error{{"code", "internal"}, {"message", "The application drag could not be started."},
                        {"recoverable", true}};
  EXPECT_EQ(f.call("start_current_application_drag", {{"origin", origin}}, "coordinator").reply.value, drag_error);

  const std::string entry =
      history::test_support::write_file((system / "applications/com.velmora.desktop.desktop").string(), "");
  // An empty file is enough, so the lookup goes by its place and name.
  EXPECT_EQ(shell::current_application::installed_desktop_entry(), entry);
  std::string dragged;
  f.shell->drag = [&](const std::string&, const shell::FileDragRequest& request, auto reply) {
    dragged = request.paths.at(0);
    reply(shell::FileDragAnswer::dropped);
  };
  // Refused although the entry now exists: the same request succeeds from the coordinator window.
  EXPECT_EQ(f.call("start_current_application_drag", {{"origin", origin}}, "history").reply.value, drag_error);
  EXPECT_EQ(f.call("start_current_application_drag", {{"origin", origin}}, "coordinator").reply.value, "dropped");
  EXPECT_EQ(dragged, entry);
  EXPECT_EQ(f.call("reveal_current_application", Json::object(), "history").reply.value,
            (Json{{"code", "internal"}, {"message", "The running application could not be shown in the file manager."},
                  {"recoverable", true}}));
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_DATA_DIRS");
}

}  // namespace
}  // namespace velmora::history::file_actions
