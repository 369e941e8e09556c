/*
 * Runs the command by which an editor page reports its hit regions, from the caller's label to the
 * editor windows and back to a public error. The fake stands in for the window system but keeps
 * real EditorEntries, so old revisions are dropped by the same rule as elsewhere. Problems with
 * the caller and problems with the report lead to two different messages.
 */
#include "capture/editor_pointer/update_command.h"

#include <gtest/gtest.h>

#include <set>

#include "capture_fakes.h"
#include "commands/app_state.h"
#include "core/uuid.h"

namespace velmora::capture::editor_pointer {
namespace {

using platform::types::Rect;

class FakeEditors final : public EditorWindows {
 public:
  std::set<std::string> editors;
  std::optional<CapturePanelError> failure;
  EditorEntries entries;
  std::vector<std::uint64_t> applied;

  bool is_editor(const std::string& label) override { return editors.contains(label); }
  // Label and regions are taken by value because a coroutine may run after the caller's arguments
  // are gone. A failure returns before the entries are touched, so its revision is not recorded.
  // An old revision is still a success and merely stays out of applied.
  asio::awaitable<std::expected<void, CapturePanelError>> update(std::string label, std::vector<Rect> regions,
                                                               std::uint64_t revision) override {
    if (failure) co_return std::unexpected(*failure);
    if (entries.accept(label, std::move(regions), revision)) applied.push_back(revision);
    co_return std::expected<void, CapturePanelError>{};
  }
};

TEST(UpdateCaptureEditorHitRegions, ChecksTheCallerThenTheReport) {
  auto state = std::make_shared<commands::AppState>();
  auto editors = std::make_shared<FakeEditors>();
  state->editor_windows = editors;
  const std::string editor = "capture-" + core::Uuid::v4().to_string() + "-A";
  const std::string overlay = "capture-" + core::Uuid::v4().to_string() + "-B";
  // The malformed label is listed as an editor on purpose: is_editor says yes to it, so its
  // refusal must come from the check of the label's form.
  editors->editors = {editor, "capture-not-a-uuid-at-all-but-long-enough-here-A"};
  const capture::arguments::RectPoints centre{0.4, 0.4, 0.2, 0.2};
  const std::string gone = "The screenshot editor is no longer available.";
  const std::string input = "The screenshot editor could not update its input area.";
  struct Case {
    const char* name;
    std::string caller;
    capture::arguments::EditorHitRegions report;
    std::optional<std::string> error;
  };
  // The cases share one set of entries and must keep this order. Revision 1 is accepted, its
  // repeat succeeds without effect, and 2 is accepted, which leaves applied at {1, 2}.
  const Case cases[] = {
      {"an ordinary overlay", overlay, {1, 1, {centre}}, gone},
      {"an editor label without a UUID", "capture-not-a-uuid-at-all-but-long-enough-here-A", {1, 1, {centre}}, gone},
      {"65 rectangles", editor, {1, 1, std::vector<capture::arguments::RectPoints>(65, centre)}, input},
      {"revision 1", editor, {1, 1, {centre}}, std::nullopt},
      {"the same revision again: ignored", editor, {1, 1, {}}, std::nullopt},
      {"revision 2", editor, {1, 2, {}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = testing::run_command(update_capture_editor_hit_regions({c.caller}, state, c.report));
    if (c.error) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), bridge::CommandError(bridge::PublicErrorCode::capture_unavailable, *c.error, true));
    } else {
      EXPECT_TRUE(answer);
    }
  }
  EXPECT_EQ(editors->applied, (std::vector<std::uint64_t>{1, 2}));
  editors->failure = CapturePanelError::Unsupported;  // a server without SHAPE
  // A failure of the window system gets the same message as an invalid report, though revision 3
  // and its region are valid.
  EXPECT_EQ(testing::run_command(update_capture_editor_hit_regions({editor}, state, {1, 3, {centre}})).error().message,
            input);
}

}  // namespace
}  // namespace velmora::capture::editor_pointer
