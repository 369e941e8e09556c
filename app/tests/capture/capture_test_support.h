/*
 * Lets a test describe an image as a PngSpec, write it, and get header, colour chunks and raw rows
 * back as a ReadPng to compare. The profile string from display_p3_profile goes into the spec's
 * icc_profile, while add_animation_chunk alters a file that has already been written. The
 * functions are inline so that several test sources can include them.
 */
#pragma once
// Fixtures of the capture tests: PNG files written and read back with libpng, a
// Display P3 ICC profile, and capture model records with readable defaults.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace velmora::capture::testing {

// The pixels must cover height times the row size, because write_png reads that many bytes without
// checking. A 4x2 image with the default 8-bit RGB needs 2 * 12 = 24.
struct PngSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  std::vector<std::uint8_t> pixels{};  // rows packed as libpng expects them
  std::vector<png_color> palette{};
  std::vector<std::uint8_t> palette_alpha{};  // tRNS of a palette image
  std::optional<std::string> icc_profile{};
  bool text_chunk = false;
  bool srgb = false;
};

inline void write_png(const std::filesystem::path& path, const PngSpec& spec) {
  FILE* file = std::fopen(path.c_str(), "wb");
  // A fatal assertion only returns from this function, so the calling test goes on with the
  // failure recorded. It also requires the function to return void.
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty())
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  // Entry i is the alpha of palette colour i. The list may be shorter than the palette, and
  // colours past its end are opaque.
  if (!spec.palette_alpha.empty())
    png_set_tRNS(png, info, spec.palette_alpha.data(), static_cast<int>(spec.palette_alpha.size()), nullptr);
  if (spec.icc_profile)
    png_set_iCCP(png, info, "Display P3", PNG_COMPRESSION_TYPE_BASE,
                 reinterpret_cast<png_const_bytep>(spec.icc_profile->data()),
                 static_cast<png_uint_32>(spec.icc_profile->size()));
  if (spec.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_text text{};
  if (spec.text_chunk) {
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>("secret window title");
    png_set_text(png, info, &text, 1);
  }
  // Writes the header and the chunks set above, so every png_set call has to come before it, and
  // the rows after it.
  png_write_info(png, info);
  std::size_t line = png_get_rowbytes(png, info);
  for (std::uint32_t r = 0; r < spec.height; ++r)
    png_write_row(png, const_cast<png_bytep>(spec.pixels.data() + r * line));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

struct ReadPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colour_type = 0;
  int bit_depth = 0;
  std::vector<std::uint8_t> pixels;
  std::optional<std::string> icc_profile;
  bool has_text = false;
  bool has_srgb = false;
};

inline ReadPng read_png(const std::filesystem::path& path) {
  ReadPng out;
  FILE* file = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened gives the defaults, seen by the caller as a 0x0 image.
  if (file == nullptr) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.colour_type = png_get_color_type(png, info);
  out.bit_depth = png_get_bit_depth(png, info);
  png_charp name;
  int compression;
  png_bytep profile;
  png_uint_32 length;
  // The profile pointer refers to memory owned by the info struct, so the bytes are copied before
  // that is destroyed. The explicit length is needed because a profile contains zero bytes.
  if (png_get_iCCP(png, info, &name, &compression, &profile, &length))
    out.icc_profile = std::string(reinterpret_cast<char*>(profile), length);
  png_textp texts;
  int count = 0;
  // png_read_info stops at the pixel data, so this counts text chunks placed ahead of it, which is
  // where write_png puts them.
  out.has_text = png_get_text(png, info, &texts, &count) > 0;
  int intent;
  out.has_srgb = png_get_sRGB(png, info, &intent) != 0;
  std::size_t line = png_get_rowbytes(png, info);
  out.pixels.resize(line * out.height);
  // No transformations are requested, so rows arrive in the file's own colour type and bit depth.
  for (std::uint32_t r = 0; r < out.height; ++r) png_read_row(png, out.pixels.data() + r * line, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return out;
}

// Inserts an animation control chunk after the header, as an animated PNG has.
inline void add_animation_chunk(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // Length 8, the type, one frame and a play count of 0. The size 16 is passed because the literal
  // contains zero bytes. It is split before "acTL" because "a" and "c" are hex digits and would
  // otherwise join the \x08 escape.
  std::string chunk("\0\0\0\x08" "acTL" "\0\0\0\x01" "\0\0\0\0", 16);
  // A PNG checksum covers type and data but not the length field, hence 12 bytes from offset 4. It
  // is stored with the highest byte first.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), 12);
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>((crc >> shift) & 0xff));
  bytes.insert(33, chunk);  // signature (8) + IHDR chunk (25)
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A small but well-formed RGB display profile whose description names Display P3.
inline std::string display_p3_profile() {
  std::string desc;
  auto be32 = [](std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xff));
  };
  const std::string text = "Display P3";
  desc += "desc";
  be32(desc, 0);
  // The count includes the terminating zero: 10 characters + 1 = 11.
  be32(desc, static_cast<std::uint32_t>(text.size() + 1));
  desc += text;
  desc.push_back('\0');
  be32(desc, 0);  // no Unicode description
  be32(desc, 0);
  desc.append(2 + 1 + 67, '\0');  // no ScriptCode description
  while (desc.size() % 4 != 0) desc.push_back('\0');

  // The 128-byte header, a 4-byte tag count and one 12-byte tag entry put the description at 144.
  // Its 101 bytes are padded to 104, so the profile is 248 bytes long.
  const std::uint32_t tag_offset = 128 + 4 + 12;
  const std::uint32_t size = tag_offset + static_cast<std::uint32_t>(desc.size());
  std::string header;
  be32(header, size);
  header += "none";
  be32(header, 0x02100000);  // version 2.1
  header += "mntr";
  header += "RGB ";
  header += "XYZ ";
  header.append(12, '\0');  // date
  header += "acsp";
  header.append(4 + 4 + 4 + 4 + 8 + 4, '\0');  // platform, flags, manufacturer, model, attributes, intent
  be32(header, 0x0000F6D6);  // the D50 illuminant
  be32(header, 0x00010000);
  be32(header, 0x0000D32D);
  header.append(4, '\0');  // creator
  // The fields so far take 84 bytes; 44 zeros fill the header up to its fixed 128.
  header.append(128 - header.size(), '\0');
  std::string profile = header;
  // The tag table has one entry: signature, offset and size. Both numbers must match the layout
  // computed above.
  be32(profile, 1);
  profile += "desc";
  be32(profile, tag_offset);
  be32(profile, static_cast<std::uint32_t>(desc.size()));
  profile += desc;
  return profile;
}

inline platform::types::DisplayInfo display(std::string id, platform::types::Rect frame, double scale) {
  // The pixel size is the frame times the scale with the fraction cut off: a width of 1.5 at scale
  // 1.25 is 1.875 and becomes 1.
  return {std::move(id), frame, scale,
          {static_cast<std::uint32_t>(frame.width * scale), static_cast<std::uint32_t>(frame.height * scale)}, false};
}

inline platform::types::CaptureRequest region(std::string display_id, platform::types::Rect rect) {
  return {platform::types::CaptureKind::region, std::move(display_id), std::nullopt, rect};
}

}  // namespace velmora::capture::testing
