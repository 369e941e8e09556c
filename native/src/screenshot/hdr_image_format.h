#pragma once
// The output format of the HDR renderer.

#include <optional>
#include <string_view>

namespace velmora::native::screenshot {

enum class HdrImageFormat { png, jpeg, heic };

// Exactly "png", "jpeg" or "heic"; any other text (case, spaces) gives none.
std::optional<HdrImageFormat> hdr_image_format_from(std::string_view text);
std::string_view raw_text(HdrImageFormat format);

}  // namespace velmora::native::screenshot
