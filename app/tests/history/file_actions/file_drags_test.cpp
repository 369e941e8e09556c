// The drag commands with the shell's drag scripted: which files a drag
// carries, from where, and how its end becomes the command's answer.

#include <gtest/gtest.h>

#include "../../delivery/delivery_test_support.h"
#include "core/base64.h"
#include "shell/current_application/drag.h"

namespace velmora::history::file_actions {
namespace {

using core::json::Json;
using delivery_testing::DeliveryFixture;
using delivery_testing::png;
using shell::FileDragAnswer;

// The press point lies a quarter of the way along both sides: 30 / 120 and 10 / 40 are both 0.25,
// the fractions the shell is expected to receive.
const Json kOrigin{{"schemaVersion", 1}, {"x", 30}, {"y", 10}, {"viewportWidth", 120}, {"viewportHeight", 40}};

Json error(const char* code, const char* message) {
  return Json{{"code", code}, {"message", message}, {"recoverable", true}};
}
const Json kUnavailable = error("historyUnavailable", "The local file action is unavailable.");
const Json kDragError = error("internal", "The application drag could not be started.");

// Records the file in place, so a drag of the returned id is expected to carry this very path. A
// refused record makes value() throw and ends the test.
std::string add_item(DeliveryFixture& f, const std::string& name) {
  const std::string path = history::test_support::write_file(f.temp.file(name), png(2, 2));
  return f.library->record_external_screenshot(path, history::types::HistoryMimeType::png, 2, 2).value().id;
}

TEST(DragGeometry, PressPointIsAFractionAndIconsStack) {
  // The members are the schema version, x, y, width and height. A press on the far edge, x 120 of
  // 120, still counts as inside and gives exactly 1.
  EXPECT_EQ(shell::current_application::drag_fraction({1, 120, 40, 120, 40}), (shell::current_application::DragFraction{1, 1}));
  EXPECT_EQ(shell::current_application::drag_fraction({1, 30, 10, 120, 40}), (shell::current_application::DragFraction{0.25, 0.25}));
  std::vector<int> offsets;
  // Icons step by 4 up to a ceiling of 20, so the sixth icon and those after it share one offset:
  // 5 * 4 = 20, and index 6 stays at 20 instead of 24.
  for (std::size_t i = 0; i < 8; ++i) offsets.push_back(shell::current_application::icon_offset(i));
  EXPECT_EQ(offsets, (std::vector<int>{0, 4, 8, 12, 16, 20, 20, 20}));
}

TEST(HistoryDrags, TheDragEndIsTheAnswer) {
  DeliveryFixture f;
  const std::string id = add_item(f, "a.png");
  std::vector<std::string> seen;
  struct Case {
    std::optional<FileDragAnswer> end;  // none: the shell cannot start a drag
    Json expected;
  };
  const Case cases[] = {
      {FileDragAnswer::dropped, "dropped"},
      {FileDragAnswer::cancelled, "cancelled"},
      {FileDragAnswer::failed, kDragError},
      {std::nullopt, kDragError},
  };
  for (const auto& c : cases) {
    // Cleared on each pass, or the last case would find the handler of the case before it and a
    // drag would start.
    f.shell->drag = nullptr;
    if (c.end) {
      // The scripted end is copied into the handler, while seen is shared by reference and gathers
      // one entry for each drag that starts.
      f.shell->drag = [&, end = *c.end](const std::string& label, const shell::FileDragRequest& request, auto reply) {
        seen.push_back(label + " " + request.paths.at(0) + " " + std::to_string(request.x_fraction) + " " +
                       std::to_string(request.y_fraction));
        reply(end);
      };
    }
    EXPECT_EQ(f.call("drag_history_item", {{"id", id}, {"origin", kOrigin}}, "history-quick").reply.value, c.expected);
  }
  // Three of the four cases reach the shell; the one without a handler adds nothing.
  EXPECT_EQ(seen.size(), 3u);
  // std::to_string prints six decimals, hence 0.250000.
  EXPECT_EQ(seen.at(0), "history-quick " + f.temp.file("a.png") + " 0.250000 0.250000");
}

TEST(HistoryDrags, WindowOriginAndIdsAreCheckedBeforeAnyDrag) {
  DeliveryFixture f;
  const std::string a = add_item(f, "a.png");
  const std::string b = add_item(f, "b.png");
  std::vector<std::vector<std::string>> dragged;
  f.shell->drag = [&](const std::string&, const shell::FileDragRequest& request, auto reply) {
    dragged.push_back(request.paths);
    reply(FileDragAnswer::dropped);
  };
  Json version_two = kOrigin;
  version_two["schemaVersion"] = 2;
  Json fifty_one = Json::array();
  // The ids are fresh and belong to no item. The expected answer is still the one for a bad
  // request and not the one for an unknown item, so the count has to be checked before the lookup.
  for (int i = 0; i < 51; ++i) fifty_one.push_back(core::Uuid::v4().to_string());
  struct Case {
    const char* name;
    std::string command;
    Json args;
    std::string label;
    Json expected;
  };
  // Two kinds of refusal are told apart here: a wrong window, schema, count or a repeated id gives
  // kUnavailable, while a well-formed request with an id that history does not hold gives the
  // internal error.
  const Case cases[] = {
      {"coordinator", "drag_history_item", {{"id", a}, {"origin", kOrigin}}, "coordinator", kUnavailable},
      {"schema 2", "drag_history_item", {{"id", a}, {"origin", version_two}}, "history", kUnavailable},
      {"fifty-one", "drag_history_items", {{"ids", fifty_one}, {"origin", kOrigin}}, "history", kUnavailable},
      {"repeated", "drag_history_items", {{"ids", {a, b, a}}, {"origin", kOrigin}}, "history", kUnavailable},
      {"unknown item", "drag_history_items", {{"ids", {a, core::Uuid::v4().to_string()}}, {"origin", kOrigin}},
       "history", error("internal", "Local history is temporarily unavailable.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f.call(c.command, c.args, c.label).reply.value, c.expected);
  }
  // One unknown id refuses the whole request: the item that does exist is not dragged on its own.
  EXPECT_TRUE(dragged.empty());
  // The files travel in the order of the request, b before a, and not in the order in which they
  // were recorded.
  EXPECT_EQ(f.call("drag_history_items", {{"ids", {b, a}}, {"origin", kOrigin}}, "history").reply.value, "dropped");
  EXPECT_EQ(f.call("drag_history_items", {{"ids", {a}}, {"origin", kOrigin}}, "history").reply.value, "dropped");
  EXPECT_EQ(dragged, (std::vector<std::vector<std::string>>{{f.temp.file("b.png"), f.temp.file("a.png")},
                                                            {f.temp.file("a.png")}}));
  // A sixth origin member is the bridge's argument error.
  Json extra = kOrigin;
  extra["z"] = 1;
  // The bridge answers with a bare string, whereas the command's own refusals are objects with a
  // code.
  EXPECT_TRUE(f.call("drag_history_item", {{"id", a}, {"origin", extra}}, "history").reply.value.is_string());
}

// A capture session owned by the capture-editor window, with its source image on disk. The fixture
// f has to stay declared before paths, because paths is initialised from its state.
struct ScreenshotDrag : ::testing::Test {
  DeliveryFixture f;
  capture::session::SessionPaths paths = f.state->sessions.create_owned("capture-editor").value();

  void SetUp() override { history::test_support::write_file(paths.source.string(), png(4, 3)); }
  // Sends the rendered bytes as base64 without a project. The default label is the session's
  // owner; a test passes another one to act as a foreign window.
  velmora::commands::testing::Answer drag(const std::string& bytes, const Json& origin = kOrigin,
                                 const std::string& label = "capture-editor") {
    return f.call("drag_screenshot_result",
                  {{"sessionId", paths.id}, {"pngBytes", core::base64::encode(bytes)}, {"project", nullptr},
                   {"origin", origin}},
                  label);
  }
  std::size_t history_rows() {
    history::types::HistoryQuery query;
    // Well above the one or two rows these tests create, so the page holds them all and its size
    // is the row count.
    query.limit = 100;
    return f.library->database().query(query).value().items.size();
  }
};

TEST_F(ScreenshotDrag, ArchivesAnnouncesThenDragsTheHistoryCopy) {
  const std::string bytes = png(4, 3);
  std::size_t updates_at_drag = 0;
  std::string dragged;
  velmora::commands::testing::Answer second;
  // The answer depends on the label, so a "cancelled" reply also shows that the calling window's
  // label reached the shell.
  f.shell->drag = [&](const std::string& label, const shell::FileDragRequest& request, auto reply) {
    // Counted at the moment the drag starts: a value of 1 means the history update went out before
    // the drag and not after its end.
    updates_at_drag = f.history_updates().size();
    dragged = request.paths.at(0);
    // Another output of the session while the drag runs.
    second = drag(bytes);
    reply(label == "capture-editor" ? FileDragAnswer::cancelled : FileDragAnswer::failed);
  };
  auto answer = drag(bytes);
  EXPECT_EQ(answer.reply.value, "cancelled");
  EXPECT_EQ(updates_at_drag, 1u);
  EXPECT_EQ(second.reply.value,
            error("outputFailed", "Screenshot completion is already completed or in progress."));
  // The refused second output has added no row of its own.
  EXPECT_EQ(history_rows(), 1u);
  // The dragged path is not the session's rendered file, yet both hold the same bytes, as the next
  // two checks show.
  EXPECT_NE(dragged, paths.rendered.string());
  EXPECT_EQ(delivery_testing::read(dragged), bytes);
  EXPECT_EQ(delivery_testing::read(paths.rendered), bytes);
  // The mark is released with the answer: the next drag may begin.
  f.shell->drag = [](const std::string&, const shell::FileDragRequest&, auto reply) { reply(FileDragAnswer::dropped); };
  EXPECT_EQ(drag(bytes).reply.value, "dropped");
  // The cancelled drag keeps its archived row, and the new drag archives once more: 1 + 1 = 2.
  EXPECT_EQ(history_rows(), 2u);
}

TEST_F(ScreenshotDrag, RefusalsComeBeforeAnythingIsWritten) {
  bool dragged = false;
  f.shell->drag = [&](const std::string&, const shell::FileDragRequest&, auto reply) {
    dragged = true;
    reply(FileDragAnswer::dropped);
  };
  Json version_two = kOrigin;
  version_two["schemaVersion"] = 2;
  std::string zero_width = png(4, 3);
  // In a PNG the width is the four bytes at offset 16, after the 8-byte signature, the 4-byte
  // chunk length and the 4-byte chunk type. Zeroing them leaves a file that still has the PNG
  // signature but no usable width.
  zero_width.replace(16, 4, std::string(4, '\0'));
  struct Case {
    const char* name;
    std::string bytes;
    Json origin;
    std::string label;
    Json expected;
  };
  // The JPEG fails on its format. The PNG cut to 20 bytes passes that check but ends right after
  // the width, 16 + 4, so its height cannot be read and the dimensions are refused.
  const Case cases[] = {
      {"schema 2", png(4, 3), version_two, "capture-editor", error("outputFailed", "The drag origin is invalid.")},
      {"other window", png(4, 3), kOrigin, "history",
       error("invalidTarget", "The capture session is no longer available.")},
      {"JPEG", delivery_testing::jpeg(4, 3), kOrigin, "capture-editor",
       error("outputFailed", "The rendered screenshot does not match its output format.")},
      {"short PNG", png(4, 3).substr(0, 20), kOrigin, "capture-editor",
       error("outputFailed", "The rendered screenshot dimensions are invalid.")},
      {"zero width", zero_width, kOrigin, "capture-editor",
       error("outputFailed", "The rendered screenshot dimensions are invalid.")},
  };
  // The cases share one session, so a refusal must not leave it marked as in progress; that could
  // change the error the next case gets.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drag(c.bytes, c.origin, c.label).reply.value, c.expected);
    // Checked after each case, so that a file written too early is reported under the case that
    // wrote it.
    EXPECT_FALSE(std::filesystem::exists(paths.rendered));
  }
  EXPECT_FALSE(dragged);
  EXPECT_EQ(history_rows(), 0u);
  EXPECT_TRUE(f.history_updates().empty());
}

}  // namespace
}  // namespace velmora::history::file_actions
