#pragma once
// Small media files made inside a test, and a private folder to hold them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "image/raster_image.h"

namespace velmora::native::testing {

struct TempFolder {
  std::filesystem::path path;
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string file(const std::string& name) const { return (path / name).string(); }
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

// An 8-bit image whose every pixel differs from its neighbours, so a turn or
// a mirror shows in the samples.
image::RasterImage pattern_image(std::uint32_t width, std::uint32_t height, std::uint8_t channels);

// A JPEG with an EXIF APP1 segment carrying only the orientation tag.
std::string with_exif_orientation(const std::string& jpeg, int orientation);

// Whether the two files lie in the same blocks on disk (one inode under two
// names, or a copy-on-write clone): their extent maps are the same and not
// empty. Two copies of the same bytes are not.
bool share_blocks(const std::string& a, const std::string& b);

// The space a file, or a folder with everything below it, takes on disk, each
// inode counted once, in bytes (what `du` reports).
std::uint64_t disk_usage(const std::string& path);

// Runs a shell command; its standard output, or nullopt when it did not exit 0.
std::optional<std::string> shell_output(const std::string& command);

}  // namespace velmora::native::testing
