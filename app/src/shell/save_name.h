#pragma once
// The name a save dialog answers with. GTK's chooser takes the name as typed:
// "notes" in a dialog offering PNG images comes back without an extension,
// and the caller, which checks the extension against the format it writes,
// refuses it. The dialog adds the extension of the file type it shows instead.

#include <span>
#include <string>
#include <string_view>

namespace velmora::shell::save_name {

// `path` unchanged when its file name already ends in one of `accepted`
// (ASCII case ignored) or when there is nothing to add; otherwise `path` with
// "." and `extension` appended (no second dot after a name ending in one).
std::string with_extension(std::string_view path, std::span<const std::string> accepted, std::string_view extension);

}  // namespace velmora::shell::save_name
