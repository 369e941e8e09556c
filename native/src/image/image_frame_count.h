#pragma once
// How many images a PNG or GIF file holds, read from its structure alone.
// Decoders show only the first frame of an animated PNG or GIF, so the count
// has to come from here for a multi-frame file to be refused.

#include <cstdint>
#include <optional>
#include <span>

namespace velmora::native::image {

// The acTL frame count of an animated PNG, else 1. None when the chunks run
// past the end of the data before the image data starts.
std::optional<std::size_t> png_image_count(std::span<const std::uint8_t> bytes);

// The number of image descriptors up to the trailer. None when the block
// structure is cut off or broken.
std::optional<std::size_t> gif_image_count(std::span<const std::uint8_t> bytes);

}  // namespace velmora::native::image
