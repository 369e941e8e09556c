#pragma once
// Runs a fixture-making program (convert, qrencode, montage) from an argument
// vector and waits for it.

#include <string>
#include <vector>

namespace velmora::native::testing {

// True when the program ran and exited 0. The program is looked up on PATH.
bool run_fixture_tool(const std::vector<std::string>& arguments);

// ImageMagick's own convert, not a wrapper placed before it on PATH.
inline const std::string kConvert = "/usr/bin/convert";

}  // namespace velmora::native::testing
