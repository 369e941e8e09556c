/*
 * Checks which export requests pass validation and which error the others give. Each test starts
 * from a golden request that is valid and changes a copy of it, so a refusal can be put down to
 * that change. A valid request yields itself together with its source, camera and output
 * locations; a refused one yields an error and no locations.
 */
#include <gtest/gtest.h>

#include <functional>

#include "video_edit_models/edit_fixtures.h"
#include "video_edit_models/export_request.h"

namespace velmora::native::video_edit {
namespace {

using video_edit_models::ValidatedVideoEditExportRequest;
using video_edit_models::VideoEditExportRequestDTO;
using video_edit_models::testing::golden_project;
using video_edit_models::testing::kSession;
using video_edit_models::testing::kSessionFolder;

const std::string kOutput = kSessionFolder + "/exports/out.mp4";

// Returns a new request on each call, so changes made for one case don't reach the next.
VideoEditExportRequestDTO golden_request() { return {kSession, golden_project(), kOutput}; }

TEST(ExportRequestValidation, ValidRequestKeepsItsLocations) {
  const VideoEditExportRequestDTO request = golden_request();
  EXPECT_EQ(request.validated(),
            (ValidatedVideoEditExportRequest{request, kSessionFolder + "/recording.mp4", kSessionFolder + "/camera.mp4",
                                             kOutput}));
  // The project mentions the camera in three places, and all three are cleared together. at(0)
  // relies on the golden project having at least one output version.
  VideoEditExportRequestDTO no_camera = request;
  no_camera.project.source.camera.reset();
  no_camera.project.camera.reset();
  no_camera.project.output_versions->at(0).camera.reset();
  ASSERT_TRUE(no_camera.validated().has_value());
  // A missing camera is nullopt, not an empty path.
  EXPECT_EQ(no_camera.validated()->camera_url, std::nullopt);
}

TEST(ExportRequestValidation, PathRules) {
  constexpr auto kRequest = protocol::VideoEditExportError::invalidRequest;
  struct Case {
    const char* name;
    // Edits the golden request in place; an error of nullopt means that the changed request must
    // still be valid.
    std::function<void(VideoEditExportRequestDTO&)> change;
    std::optional<protocol::VideoEditExportError> error;
  };
  // A well-formed UUID, so the cases that use it fail because the session differs and not because
  // of its form.
  const std::string other_session = "1f8fad5b-d9cb-469f-a165-70867728950e";
  // Folder and file names are matched with their case (Exports and Camera.mp4 are refused), but
  // the extension is not (MP4 and Mp4 pass). A path with .. is refused even where it leads back to
  // the right place: exports/../exports/out.mp4 is exports/out.mp4. Faults inside the project keep
  // their own error instead of invalidRequest.
  const Case cases[] = {
      {"session id not a UUID", [](auto& r) { r.session_id = "0f8fad5b"; }, kRequest},
      {"output in Exports", [](auto& r) { r.output_path = kSessionFolder + "/Exports/out.mp4"; },
       kRequest},
      {"output in exports-old", [](auto& r) { r.output_path = kSessionFolder + "/exports-old/out.mp4"; },
       kRequest},
      {"output in another session's exports",
       [&](auto& r) { r.output_path = "/recordings/" + other_session + "/exports/out.mp4"; }, kRequest},
      {"output through ..", [](auto& r) { r.output_path = kSessionFolder + "/exports/../exports/out.mp4"; },
       kRequest},
      {"output relative", [](auto& r) { r.output_path = "exports/out.mp4"; }, kRequest},
      {"output with a leading ~", [](auto& r) { r.output_path = "~/" + std::string(kSession) + "/exports/out.mp4"; },
       kRequest},
      {"output extension MP4", [](auto& r) { r.output_path = kSessionFolder + "/exports/out.MP4"; }, std::nullopt},
      {"output extension mov", [](auto& r) { r.output_path = kSessionFolder + "/exports/out.mov"; },
       kRequest},
      {"source extension Mp4",
       [](auto& r) {
         r.project.source.path = kSessionFolder + "/recording.Mp4";
       },
       std::nullopt},
      {"source outside its session folder",
       [](auto& r) { r.project.source.path = kSessionFolder + "/exports/recording.mp4"; }, kRequest},
      {"camera named Camera.mp4", [](auto& r) { r.project.source.camera->path = kSessionFolder + "/Camera.mp4"; },
       kRequest},
      {"camera in another folder",
       [](auto& r) { r.project.source.camera->path = kSessionFolder + "/exports/camera.mp4"; },
       kRequest},
      {"camera through ..", [](auto& r) { r.project.source.camera->path = kSessionFolder + "/x/../camera.mp4"; },
       kRequest},
      {"project of another session", [&](auto& r) { r.project.source.session_id = other_session; },
       protocol::VideoEditExportError::invalidProject},
      {"project crop fault", [](auto& r) { r.project.crop.width = 0.01; }, protocol::VideoEditExportError::invalidCrop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoEditExportRequestDTO r = golden_request();
    c.change(r);
    const auto result = r.validated();
    if (c.error) {
      // Stops the test here, because error() may not be read from a result that holds a value.
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), *c.error);
    } else {
      EXPECT_TRUE(result.has_value());
    }
  }
}

}  // namespace
}  // namespace velmora::native::video_edit
