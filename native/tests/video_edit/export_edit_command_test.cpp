/*
 * Runs the export-edit command in process, with the exporter replaced by one that records what it
 * is given. The request goes in as base64 JSON among the arguments; the checks cover the reply
 * text, the exit code and the validated request that reaches the exporter. The test and the
 * command's services share the recorder, so its list shows whether a refused request got through.
 */
#include <gtest/gtest.h>

#include "cli/native_cli.h"
#include "core/base64.h"
#include "video_edit_models/edit_fixtures.h"

namespace velmora::native::video_edit {
namespace {

using core::json::Json;
using video_edit_models::ValidatedVideoEditExportRequest;
using video_edit_models::VideoEditExportPayload;
namespace fixtures = video_edit_models::testing;

struct RecordingExporter final : VideoEditExporter {
  // mutable because export_edit is const in the interface it overrides.
  mutable std::vector<ValidatedVideoEditExportRequest> received;
  protocol::NativeResult<VideoEditExportPayload> export_edit(const ValidatedVideoEditExportRequest& r) const override {
    received.push_back(r);
    // The numbers are fixed so that the reply can be compared as text; the path comes from the
    // request.
    return VideoEditExportPayload{r.output_url, 8000, 1080, 1920, 123456};
  }
};

std::string request_text(const Json& project) {
  const Json r = {{"sessionId", fixtures::kSession},
                  {"project", project},
                  {"outputPath", fixtures::kSessionFolder + "/exports/out.mp4"}};
  return core::base64::encode(r.dump());
}

TEST(ExportEditCommand, InlineRequestIsValidatedBeforeTheExporterSeesIt) {
  cli::NativeServices services = cli::NativeCli::with_defaults().services();
  auto exporter = std::make_shared<RecordingExporter>();
  // Replaced before the NativeCli is built from these services.
  services.exporter = exporter;
  const cli::NativeCli cli(services);

  const std::vector<std::string> ok = {"export-edit", "--request-json", request_text(fixtures::golden_json())};
  EXPECT_EQ(cli.run(ok), (protocol::NativeExecution{R"({"data":{"durationMs":8000,"heightPixels":1920,"outputPath":")" +
                                                    fixtures::kSessionFolder +
                                                    R"(/exports/out.mp4","sizeBytes":123456,"widthPixels":1080},)"
                                                    R"("ok":true,"schemaVersion":1})",
                                                0}));
  ASSERT_EQ(exporter->received.size(), 1u);
  EXPECT_EQ(exporter->received[0].source_url, fixtures::kSourcePath);
  EXPECT_EQ(exporter->received[0].camera_url, fixtures::kSessionFolder + "/camera.mp4");

  const std::string invalid =
      R"({"error":{"code":"invalidRequest","message":"The video edit export request is invalid.","recoverable":true},)"
      R"("ok":false,"schemaVersion":1})";
  // One project lacks a key, the other has too narrow a crop; both must give the same
  // invalidRequest reply and exit code 2.
  Json no_clips = fixtures::golden_json();
  no_clips.erase("clips");
  Json bad_crop = fixtures::golden_json();
  bad_crop["crop"]["width"] = 0.019;
  for (const Json& project : {no_clips, bad_crop}) {
    EXPECT_EQ(cli.run(std::vector<std::string>{"export-edit", "--request-json", request_text(project)}),
              (protocol::NativeExecution{invalid, 2}));
  }
  // Still the one request from the valid run.
  EXPECT_EQ(exporter->received.size(), 1u);
}

}  // namespace
}  // namespace velmora::native::video_edit
