/*
 * Runs automatic focus on a stored session, both through the editor command and as part of
 * creating a project. Events reach the code through a file in the session folder, so a test that
 * needs them writes it before asking for a project. The command returns a changed copy and leaves
 * saving to its caller, whereas a new project of a cursor-following recording is stored with its
 * zooms already in place.
 */
#include <gtest/gtest.h>

#include "editor/auto_focus/auto_focus.h"
#include "editor/auto_focus/auto_focus_command.h"
#include "editor_job_fixture.h"

namespace velmora::editor::auto_focus {
namespace {

using testing::EditorJobFixture;
using Zoom = types::effects::Zoom;

// One JSON object per line. The click is what produces a zoom; the cursor event is needed when the
// zoom is to follow the cursor.
constexpr const char* kEvents =
    R"({"kind":"cursor","timestampMs":0,"x":0.25,"y":0.5,"coordinateSpace":"captureTopLeft","cursorRendering":"source"})"
    "\n"
    R"({"kind":"click","timestampMs":1000,"x":0.25,"y":0.5,"button":"left","coordinateSpace":"captureTopLeft"})"
    "\n";

struct AutoFocusCommand : EditorJobFixture {
  // The temporary stream closes at the end of the statement, so the events are flushed before a
  // command reads them.
  void write_events() const { std::ofstream(session.folder() / "interaction-events.jsonl") << kEvents; }
  std::expected<types::VideoEditProject, commands::CommandError> focus(const types::VideoEditProject& project,
                                                                      double scale) {
    return run_on_io(generate_video_auto_focus(context, session.id(), project, scale, false));
  }
  static std::vector<std::pair<std::uint64_t, std::uint64_t>> zooms(const types::VideoEditProject& project) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const auto& effect : project.overlays) {
      if (const auto* zoom = std::get_if<Zoom>(&effect.payload); zoom && zoom->id.starts_with(kZoomIdPrefix))
        out.emplace_back(zoom->start_ms, zoom->end_ms);
    }
    return out;
  }
};

TEST_F(AutoFocusCommand, AddsZoomsToTheProjectItIsGiven) {
  write_events();
  const auto project = stored_project();
  auto focused = focus(project, 2.0);
  ASSERT_TRUE(focused.has_value()) << focused.error().message;
  // The click at 1000 ms gives a zoom of 3,000 ms, hence 1000 to 4000.
  EXPECT_EQ(zooms(*focused), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1000, 4000}}));
  EXPECT_EQ(focused->revision, project.revision + 1);
  // Nothing is stored: the page saves the result when it takes it.
  EXPECT_EQ(stored_project(), project);

  auto other_source = project;
  // One millisecond of difference in the source's duration is enough for the command to refuse the
  // project.
  other_source.source.duration_ms += 1;
  for (const auto& [name, attempt, scale] :
       {std::tuple{"scale below range", project, 1.2}, std::tuple{"another source", other_source, 2.0}}) {
    SCOPED_TRACE(name);
    auto refused = focus(attempt, scale);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "The focus request is invalid.");
  }
}

TEST_F(AutoFocusCommand, ARecordingWithoutEventsAnswersTheirError) {
  auto refused = focus(stored_project(), 2.0);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "Interaction event data is unavailable.");
}

TEST_F(AutoFocusCommand, ANewProjectOfACursorFollowingRecordingStartsZoomed) {
  write_events();
  // The setting must be persisted before the project is first asked for, because the zooms are
  // added at its creation.
  session.manifest().settings.cursor_follow = true;
  ASSERT_TRUE(session.persist());
  const auto project = stored_project();
  EXPECT_EQ(zooms(project), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1000, 4000}}));
  // The initial zooms belong to the first revision and do not count as an edit.
  EXPECT_EQ(project.revision, 1u);
  const auto& zoom = std::get<Zoom>(project.overlays.back().payload);
  EXPECT_EQ(zoom.scale, kNewProjectScale);
  EXPECT_EQ(zoom.follow_cursor, true);
}

}  // namespace
}  // namespace velmora::editor::auto_focus
