/*
 * Loads fixture text from disk and turns it into JSON or a project for the tests. Data passes from
 * a file through strict parsing to the project reader, and a failure at any of these steps throws,
 * so a test cannot go on with half-read data. Each call reads the file again and returns a fresh
 * value that the caller may change.
 */
#pragma once
// The edit projects the tests start from: the shared golden project that the
// main application writes, and small fixtures of this helper's own.

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/json.h"
#include "video_edit_models/edit_project.h"

namespace velmora::native::video_edit_models::testing {

inline constexpr const char* kSession = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Defined after kSession and before kSourcePath, because each string is built from the one above
// it.
inline const std::string kSessionFolder = std::string("/recordings/") + kSession;
inline const std::string kSourcePath = kSessionFolder + "/recording.mp4";

// Binary mode keeps the bytes as stored, without line-ending translation.
inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string wire_fixture(const std::string& name) {
  // The folder macros must be defined by the build; this header gives them no default.
  return read_text(std::string(VELMORA_FIXTURE_DIR) + "/wire/" + name);
}

inline std::string edit_fixture(const std::string& name) {
  return read_text(std::string(VELMORA_SOURCE_DIR) + "/native/tests/fixtures/edit/" + name);
}

inline core::json::Json parse(const std::string& text) {
  auto j = core::json::parse_strict(text);
  if (!j) throw std::runtime_error("fixture does not parse: " + j.error().message());
  return *j;
}

inline core::json::Json golden_json() { return parse(wire_fixture("editor/project.json")); }

inline VideoEditProjectDTO project_of(const core::json::Json& j) {
  auto p = VideoEditProjectDTO::from_json(j, "");
  if (!p) throw std::runtime_error("fixture does not read: " + p.error().message() + " " + p.error().member);
  return *p;
}

inline VideoEditProjectDTO golden_project() { return project_of(golden_json()); }

}  // namespace velmora::native::video_edit_models::testing
