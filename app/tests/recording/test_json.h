/*
 * Helpers that turn text into JSON values, values into text and fixture files into strings; parse
 * throws on bad JSON.
 */
#pragma once
#include <fstream>
#include <sstream>
#include <string>

#include "core/json.h"

namespace velmora::recording::testing {

inline core::json::Json parse(std::string_view text) {
  auto v = core::json::parse_strict(text);
  if (!v) throw std::runtime_error("fixture is not JSON: " + std::string(text));
  return *v;
}

inline std::string compact(const core::json::Json& v) { return *core::json::write(v); }

inline std::string fixture(const std::string& relative) {
  std::ifstream in(std::string(VELMORA_FIXTURE_DIR) + "/" + relative);
  std::stringstream s;
  s << in.rdbuf();
  // Trailing line feeds are cut, so a fixture saved with a final newline can still equal one-line
  // text.
  std::string text = s.str();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace velmora::recording::testing
