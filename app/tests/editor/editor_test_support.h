#pragma once
// Shared pieces of the editor tests: a small valid project, fixtures, parsing.

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/json.h"
#include "editor/types/project.h"

namespace velmora::editor::testing {

inline constexpr const char* kSessionId = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline const std::filesystem::path kFolder = std::filesystem::path("/r") / kSessionId;

// Source 1920x1080 of 10 s without audio, one clip over all of it, full crop.
inline types::VideoEditProject minimal_project(const std::filesystem::path& folder = kFolder) {
  types::VideoEditProject p;
  p.schema_version = 2;
  p.revision = 1;
  p.source.session_id = folder.filename().native();
  p.source.path = folder / "recording.mp4";
  p.source.duration_ms = 10000;
  p.source.width_pixels = 1920;
  p.source.height_pixels = 1080;
  p.clips.push_back(types::VideoEditClip{"c1", 0, 10000, 1.0, 1.0, {}});
  return p;
}

inline core::json::Json parse(std::string_view text) {
  auto v = core::json::Json::parse(text, nullptr, false);
  if (v.is_discarded()) throw std::runtime_error("test JSON does not parse: " + std::string(text));
  return v;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string fixture(const std::string& relative) {
  return read_text(std::filesystem::path(VELMORA_FIXTURE_DIR) / relative);
}

inline std::string app_fixture(const std::string& name) {
  return read_text(std::filesystem::path(VELMORA_FIXTURE_DIR).parent_path().parent_path() / "app" / "tests" /
                   "fixtures" / "editor" / name);
}

// The golden project: the full form with every kind of member, for the folder
// /recordings/<kSessionId>.
inline std::string golden_text() {
  std::string text = fixture("wire/editor/project.json");
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}
inline const std::filesystem::path kGoldenFolder = std::filesystem::path("/recordings") / kSessionId;

}  // namespace velmora::editor::testing
