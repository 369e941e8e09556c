#pragma once
// The limits on the size of a still image the helper decodes: one on its file,
// and one on its pixels, checked from the header before a pixel buffer is made. A header is a few bytes anyone can
// write: a file of 300 bytes may claim 60000 x 60000 pixels, and Linux hands out
// the memory for it without complaint until the pages are touched, so a failed
// allocation never stops such a file. The limits are those of the captures the
// application makes itself, with room to spare.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmora::native::image {

inline constexpr std::uint64_t kMaxImageSidePixels = 32'768;
inline constexpr std::uint64_t kMaxImagePixels = 100'000'000;
// The largest still-image file read whole to be decoded (copy, share,
// thumbnail): the file is held while its pixels are made.
inline constexpr std::uint64_t kMaxImageFileBytes = 536'870'912;

// Both sides from 1 to kMaxImageSidePixels and their product at most
// kMaxImagePixels.
bool within_pixel_budget(std::uint64_t width, std::uint64_t height);

// width x height x bytes_per_pixel, or nullopt when the product does not fit a
// size_t.
std::optional<std::size_t> checked_image_bytes(std::uint64_t width, std::uint64_t height,
                                               std::uint64_t bytes_per_pixel);

}  // namespace velmora::native::image
