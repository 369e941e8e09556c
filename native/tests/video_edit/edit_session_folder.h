#pragma once
// A recording session folder made for a test, with an exports folder and edit
// requests written into it as the main application writes them (mode 0600).

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/media_samples.h"
#include "video_edit_models/edit_fixtures.h"

namespace velmora::native::video_edit::testing {

using core::json::Json;
namespace fixtures = video_edit_models::testing;

inline constexpr const char* kRequestName = ".velmora-edit-request-5b3f1c2e-8d4a-4f6b-9c1d-2e3f4a5b6c7d.json";

struct EditSessionFolder {
  native::testing::TempFolder root;
  std::string session = root.file(fixtures::kSession);
  std::string exports = session + "/exports";

  EditSessionFolder() { std::filesystem::create_directories(exports); }

  std::string request_path(const std::string& name = kRequestName) const { return exports + "/" + name; }

  // The golden project moved into this folder, with an output in exports.
  Json request() const {
    Json project = fixtures::golden_json();
    project["source"]["path"] = session + "/recording.mp4";
    project["source"]["camera"]["path"] = session + "/camera.mp4";
    project["overlays"][10]["sourcePath"] = session + "/interaction-events.jsonl";
    return Json{{"sessionId", fixtures::kSession}, {"project", project}, {"outputPath", exports + "/out.mp4"}};
  }

  std::string write(const std::string& bytes, const std::string& name = kRequestName) const {
    const std::string path = request_path(name);
    native::testing::write_file(path, bytes);
    ::chmod(path.c_str(), 0600);
    return path;
  }
};

}  // namespace velmora::native::video_edit::testing
