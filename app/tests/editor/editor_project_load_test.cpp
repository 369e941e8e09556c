/*
 * Loads a completed session as an edit project, with a fake standing in for the inspector of the
 * recording, and checks what gets created, what is read back and what is refused. The fixture's
 * load() first persists the session's manifest and then runs the loading coroutine to its end, so
 * a test must change the manifest and write its side files before calling it. Repeated loads in
 * one test share the same folder and fake, which is how a second load can find the project of the
 * first. Refused loads must leave no project file behind.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <fstream>

#include "editor/commands/project_load.h"
#include "editor_completed_session.h"
#include "editor_test_support.h"

namespace velmora::editor::commands {
namespace {

using testing::CompletedSession;

// Answers a fixed source and counts its calls.
class FakeInspector final : public helper::VideoSourceInspector {
 public:
  asio::awaitable<helper::InspectionResult> inspect_source(std::string session_id, std::filesystem::path source,
                                                           recording::types::RecordingSettings) override {
    // Counted before the failure check, so refused inspections count too.
    ++calls;
    if (failure) co_return std::unexpected(*failure);
    // Members not set here keep their defaults. The duration and size are what the tests below
    // expect to find in the first clip, the canvas and the camera rectangle.
    types::VideoEditSource inspected;
    inspected.session_id = session_id;
    inspected.path = source;
    inspected.duration_ms = 10'000;
    inspected.width_pixels = 1920;
    inspected.height_pixels = 1080;
    co_return inspected;
  }
  int calls = 0;
  std::optional<platform::VideoEditorProviderError> failure;
};

struct LoadFixture : ::testing::Test {
  // Nothing else drives this io_context, so run() must come before get(), which would otherwise
  // wait forever. An exception thrown in the coroutine comes out of get().
  std::expected<types::VideoEditProject, CommandError> load() {
    EXPECT_TRUE(session.persist());
    asio::io_context io;
    auto future = asio::co_spawn(io, load_video_project_with(inspector, session.store(), edits, session.id()),
                                 asio::use_future);
    io.run();
    return future.get();
  }
  std::filesystem::path project_file() const { return session.folder() / "edit-project.json"; }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(session.folder() / name, std::ios::binary) << text;
  }

  CompletedSession session;
  // Must be declared after session, since members are initialised in declaration order and this
  // one uses the session's recordings.
  session::VideoEditSessionStore edits{session.recordings()};
  FakeInspector inspector;
};

TEST_F(LoadFixture, FirstLoadCreatesTheProjectAndTheSecondOnlyReadsIt) {
  auto first = load();
  ASSERT_TRUE(first.has_value()) << first.error().message;
  EXPECT_EQ(first->revision, 0u);
  ASSERT_EQ(first->clips.size(), 1u);
  EXPECT_EQ(first->clips[0].source_end_ms, 10'000u);
  EXPECT_FALSE(first->camera.has_value());
  EXPECT_TRUE(first->overlays.empty());
  ASSERT_TRUE(first->output_versions.has_value());
  ASSERT_EQ(first->output_versions->size(), 1u);
  EXPECT_EQ((*first->output_versions)[0].name, "Original");
  EXPECT_EQ((*first->output_versions)[0].canvas.width_pixels, 1920u);
  EXPECT_EQ(first->active_output_id, (*first->output_versions)[0].id);
  EXPECT_TRUE(std::filesystem::exists(project_file()));

  auto second = load();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, *first);
  // One call after two loads: the second load took the stored project and did not inspect the
  // recording again.
  EXPECT_EQ(inspector.calls, 1);
}

TEST_F(LoadFixture, CameraBubbleRejectedFootageAndEvents) {
  const std::string camera = session.folder() / "camera.mp4";
  // The length 12 is needed because the text starts with zero bytes, which would otherwise end the
  // string at once. The literal is split after \x18 because the f of ftyp is itself a hex digit
  // and would be read as part of the escape.
  std::ofstream(camera, std::ios::binary) << std::string("\0\0\0\x18" "ftypmp42", 12);
  session.manifest().camera_output = camera;
  session.manifest().settings.camera_position = recording::types::CameraPosition::bottom_right;
  // The ranges overlap between 900 and 1000 and together cover 0 to 2500. That leaves a single
  // clip from 2500 to 10,000.
  session.manifest().rejected_ranges = {{core::Uuid::v4().to_string(), 0, 1000},
                                        {core::Uuid::v4().to_string(), 900, 2500}};
  // An empty event file is valid and still gives the project one interaction overlay.
  write("interaction-events.jsonl", "");
  auto project = load();
  ASSERT_TRUE(project.has_value()) << project.error().message;
  ASSERT_TRUE(project->camera.has_value());
  EXPECT_TRUE(project->camera->visible);
  // On a 1920 by 1080 frame this is a box of 384 by 288 pixels at 1512, 768, which leaves 24
  // pixels to the right edge and 24 to the bottom.
  EXPECT_NEAR(project->camera->rect.x, 0.7875, 1e-5);
  EXPECT_NEAR(project->camera->rect.y, 0.71111, 1e-5);
  EXPECT_NEAR(project->camera->rect.width, 0.2, 1e-9);
  EXPECT_NEAR(project->camera->rect.height, 0.26667, 1e-5);
  ASSERT_TRUE(project->source.camera.has_value());
  EXPECT_EQ(project->source.camera->width_pixels, 384u);
  ASSERT_EQ(project->clips.size(), 1u);
  EXPECT_EQ(project->clips[0].source_start_ms, 2500u);
  EXPECT_EQ(project->clips[0].source_end_ms, 10'000u);
  ASSERT_EQ(project->overlays.size(), 1u);
  EXPECT_EQ(project->overlays[0].kind(), types::VideoEditEffectKind::interaction);
}

TEST_F(LoadFixture, FailuresWriteNoProject) {
  struct Case {
    const char* name;
    std::optional<platform::VideoEditorProviderError> inspection;
    const char* events;  // interaction-events.jsonl, when given
    const char* message;
  };
  using E = platform::VideoEditorProviderError;
  const Case cases[] = {
      {"helper timed out", E::TimedOut, nullptr, "The recording could not be opened for video editing."},
      {"reply too large", E::ResponseTooLarge, nullptr, "The recording could not be opened for video editing."},
      {"request refused", E::InvalidRequest, nullptr, "The recording is not a valid video editing source."},
      {"bad event file", std::nullopt, "{\"kind\":\"scroll\"}\n",
       "Interaction event data is invalid or could not be read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case sets this back to no failure, so its error comes from the event file and not
    // from the inspection. It has to stay last, because the file it writes remains in the folder.
    inspector.failure = c.inspection;
    if (c.events) write("interaction-events.jsonl", c.events);
    auto project = load();
    ASSERT_FALSE(project.has_value());
    EXPECT_EQ(project.error().message, c.message);
    EXPECT_FALSE(std::filesystem::exists(project_file()));
  }
}

TEST_F(LoadFixture, UnusableCameraLayoutStopsTheLoad) {
  const std::string camera = session.folder() / "camera.mp4";
  std::ofstream(camera, std::ios::binary) << std::string("\0\0\0\x18" "ftypmp42", 12);
  session.manifest().camera_output = camera;
  const std::string layer = R"({"visible":true,"rect":{"x":0.1,"y":0.1,"width":0.2,"height":0.2},"shape":"circle"})";
  struct Case {
    const char* name;
    std::string text;
  };
  // Each text differs from the accepted one further down in a single point: the schema version,
  // the session id or an extra member.
  const Case cases[] = {
      {"schema 2", R"({"schemaVersion":2,"sessionId":")" + session.id() + R"(","camera":)" + layer + "}"},
      {"other session", R"({"schemaVersion":1,"sessionId":")" + core::Uuid::v4().to_string() + R"(","camera":)" +
                            layer + "}"},
      {"extra member",
       R"({"schemaVersion":1,"sessionId":")" + session.id() + R"(","camera":)" + layer + R"(,"extra":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("camera-layout.json", c.text);
    auto project = load();
    ASSERT_FALSE(project.has_value());
    EXPECT_EQ(project.error().message, "The video edit project is invalid or out of date.");
    EXPECT_FALSE(std::filesystem::exists(project_file()));
  }
  // The same layer loads once the text around it is right, which shows that the refusals were not
  // caused by the layer.
  write("camera-layout.json", R"({"schemaVersion":1,"sessionId":")" + session.id() + R"(","camera":)" + layer + "}");
  auto project = load();
  ASSERT_TRUE(project.has_value()) << project.error().message;
  ASSERT_TRUE(project->camera.has_value());
  EXPECT_EQ(project->camera->shape, types::VideoCameraShape::circle);
  EXPECT_DOUBLE_EQ(project->camera->rect.x, 0.1);
}

}  // namespace
}  // namespace velmora::editor::commands
