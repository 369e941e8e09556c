#pragma once
// The file name of one output version inside a versions export folder:
// "<NN>-<name>.mp4", NN the version's 1-based position with at least two
// digits. The name keeps only Unicode letters and digits, spaces, "-" and "_"
// of the version's name, trimmed, so no version can name a path, a hidden file
// or a control character; nothing left makes it "Video".

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::editor::versions {

std::string clean_version_name(std::string_view name);
std::string version_file_name(std::size_t position, std::string_view name);

}  // namespace velmora::editor::versions
