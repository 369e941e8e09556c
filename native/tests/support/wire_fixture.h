#pragma once
// The shared JSON samples of the boundary with the main application.

#include <fstream>
#include <sstream>
#include <string>

namespace velmora::native::testing {

// The whole text of tests/fixtures/<relative>, trailing line feeds dropped.
inline std::string fixture_text(const std::string& relative) {
  std::ifstream in(std::string(VELMORA_FIXTURE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace velmora::native::testing
