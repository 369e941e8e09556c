/*
 * Checks how raw screenshot bytes are validated, measured and searched for a colour space, and how
 * colour texts are normalised. Small builders assemble PNG and JPEG headers byte by byte, so a
 * case can be cut short or given a wrong length at an exact place. In the dimension and
 * colour-text tables an empty optional means refusal, while in the validation table it means
 * success. The colour-space test is the one that goes through files on disk, in a scratch folder.
 */
#include "capture/session/image_checks.h"

#include <gtest/gtest.h>

#include "session_test_support.h"

namespace velmora::capture::session {
namespace {

using Dimensions = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Most significant byte first, as PNG stores integers. Each cast keeps the low 8 bits, so 1920
// (0x780) becomes 00 00 07 80.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string be16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

// The signature takes 8 bytes, the length 4 and the type 4, which puts width at offset 16 and
// height at 20. The last five bytes need an explicit count because they contain zeros that would
// end a C string.
std::string png_header(std::uint32_t width, std::uint32_t height) {
  return kPngSignature + be32(13) + "IHDR" + be32(width) + be32(height) + std::string("\x08\x06\0\0\0", 5);
}

// A marker segment: FF, code, length (counting itself), payload.
std::string segment(unsigned char code, const std::string& payload) {
  // The length field counts its own two bytes but not the marker, so a 14-byte payload is written
  // as 16.
  return std::string("\xff") + static_cast<char>(code) + be16(static_cast<std::uint32_t>(payload.size() + 2)) + payload;
}
// A JPEG frame stores height before width, the reverse of PNG, so the arguments swap places here.
std::string frame(unsigned char code, std::uint32_t width, std::uint32_t height) {
  return segment(code, "\x08" + be16(height) + be16(width) + std::string("\x03\x01\x22\x00", 4));
}
const std::string kSoi("\xff\xd8", 2);
// The count of 14 keeps the zero bytes inside the payload.
const std::string kApp0 = segment(0xe0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
const std::string kDht = segment(0xc4, std::string(20, '\x01'));

TEST(ImageChecks, ValidateChecksSizeAndSignatureOnly) {
  struct Case {
    std::string bytes;
    bool jpeg;
    std::optional<std::string> error;
  };
  // A JPEG needs the three bytes FF D8 FF, so FF D8 alone is a mismatch. Empty input fits neither
  // signature, yet the size error is the one reported.
  const Case cases[] = {
      {"", false, "The rendered screenshot has an invalid size."},
      {"", true, "The rendered screenshot has an invalid size."},
      {kPngSignature, false, std::nullopt},
      {kPngSignature, true, "The rendered screenshot does not match its output format."},
      {kPngSignature.substr(0, 7), false, "The rendered screenshot does not match its output format."},
      {"\xff\xd8\xff", true, std::nullopt},
      {"\xff\xd8", true, "The rendered screenshot does not match its output format."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.value_or("ok"));
    auto checked = validate_image_bytes(c.bytes, c.jpeg);
    if (!c.error) {
      EXPECT_TRUE(checked);
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), bridge::CommandError(bridge::PublicErrorCode::output_failed, *c.error, true));
  }
  // One byte over the limit, and made of zeros that match no signature: getting the size error
  // shows that size is tested first.
  std::string oversized(kImageByteLimit + 1, '\0');
  EXPECT_EQ(validate_image_bytes(oversized, false).error().message, "The rendered screenshot has an invalid size.");
}

TEST(ImageChecks, DimensionsComeFromThePngHeaderOrTheFirstJpegFrame) {
  struct Case {
    const char* what;
    std::string bytes;
    bool jpeg;
    Dimensions expected;
  };
  const std::string baseline = kSoi + kApp0 + frame(0xc0, 640, 480);
  // The PNG height ends at byte 24, so 23 bytes are one too few. C4, C8 and CC lie among the frame
  // marker codes but carry no frame; read as one, the DHT payload of 01 bytes would give 257 by
  // 257. A segment length of 1 is impossible because the field counts its own 2 bytes. The fill
  // case puts one extra FF in front of the APP0 marker, which must be skipped.
  const Case cases[] = {
      {"png", png_header(1920, 1080), false, std::pair{1920u, 1080u}},
      {"png of 23 bytes", png_header(1920, 1080).substr(0, 23), false, std::nullopt},
      {"png width 0", png_header(0, 10), false, std::nullopt},
      {"png without IHDR", kPngSignature + be32(13) + "IDAT" + be32(5) + be32(5), false, std::nullopt},
      {"jpeg baseline after APP0", baseline, true, std::pair{640u, 480u}},
      {"jpeg DHT skipped, progressive", kSoi + kApp0 + kDht + frame(0xc2, 640, 480), true, std::pair{640u, 480u}},
      {"jpeg fill bytes", kSoi + "\xff\xff" + kApp0.substr(1) + frame(0xc1, 3, 2), true, std::pair{3u, 2u}},
      {"jpeg DAC (CC) and JPG (C8) skipped", kSoi + segment(0xcc, "abcdefgh") + segment(0xc8, "abcdefgh") + frame(0xc0, 7, 9), true, std::pair{7u, 9u}},
      {"jpeg segment past the end", kSoi + "\xff\xe0" + be16(400) + "abc", true, std::nullopt},
      {"jpeg length below 2", kSoi + "\xff\xe0" + be16(1) + "abcdef", true, std::nullopt},
      {"jpeg frame height 0", kSoi + kApp0 + frame(0xc0, 640, 0), true, std::nullopt},
      {"jpeg short frame", kSoi + segment(0xc0, "\x08\x01"), true, std::nullopt},
      {"jpeg without marker", kSoi + std::string("\x00\x10", 2) + kApp0, true, std::nullopt},
      {"jpeg no room for the next marker", kSoi + kApp0 + "\xff", true, std::nullopt},
      {"png given as jpeg", png_header(5, 5), true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(image_dimensions(c.bytes, c.jpeg), c.expected);
  }
}

TEST(ImageChecks, ColourSpaceIsABoundedCaseFoldedSearch) {
  testing::ScratchFolder folder;
  struct Case {
    const char* what;
    std::string content;
    std::string expected;
  };
  // The search runs on raw bytes, so DISPLAYP3 counts even without a PNG signature. The text
  // displayp3 has 9 characters: starting at the window size minus 9 it ends on the last scanned
  // byte, while a text that starts at the window size is not seen.
  const Case cases[] = {
      {"iCCP naming Display P3", kPngSignature + "iCCPDisplay P3\0", "display-p3"},
      {"upper case without space", "xxDISPLAYP3xx", "display-p3"},
      {"plain", kPngSignature + "sRGB", "srgb"},
      {"empty", "", "srgb"},
      {"beyond the window", std::string(kColorSpaceScanWindow, 'a') + "Display P3", "srgb"},
      {"ending at the window edge", std::string(kColorSpaceScanWindow - 9, 'a') + "displayp3", "display-p3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same file is rewritten for each case, which works because touch truncates it.
    auto path = folder.path() / "image.png";
    testing::touch(path, c.content);
    EXPECT_EQ(blocking::png_color_space(path), c.expected);
  }
  // A missing file, or a folder where a file is expected, falls back to srgb instead of giving an
  // error.
  EXPECT_EQ(blocking::png_color_space(folder.path() / "missing.png"), "srgb");
  EXPECT_EQ(blocking::png_color_space(folder.path()), "srgb");
}

TEST(ImageChecks, ColourTextsAreTheLoupeFormatsOnly) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  // Hex texts take 3 or 6 digits and come back in upper case, but their suffix must match its
  // exact case. The functional forms come back unchanged. A bare rgb() without its colour space is
  // refused, as are a tab, a semicolon or a missing closing bracket.
  const Case cases[] = {
      {"  #a1b2c3 \n", "#A1B2C3"},
      {"#abc (Display P3)", "#ABC (Display P3)"},
      {"\xc2\xa0#ffffff\xe3\x80\x80", "#FFFFFF"},  // Unicode white space at the ends
      {"#abcd", std::nullopt},
      {"#abc (display p3)", std::nullopt},
      {"#ggg", std::nullopt},
      {"sRGB rgb(255, 0, 0)", "sRGB rgb(255, 0, 0)"},
      {"Display P3 hsl(0.0, 100%, 50%)", "Display P3 hsl(0.0, 100%, 50%)"},
      {"color(display-p3 1 0 0)", "color(display-p3 1 0 0)"},
      {"Color(.displayP3, red: 1, green: 0, blue: 0)", "Color(.displayP3, red: 1, green: 0, blue: 0)"},
      {"NSColor(srgbRed: 1, green: 0, blue: 0, alpha: 1)", "NSColor(srgbRed: 1, green: 0, blue: 0, alpha: 1)"},
      {"rgb(255, 0, 0)", std::nullopt},
      {"srgb rgb(255, 0, 0)", std::nullopt},
      {"sRGB rgb(255,\t0, 0)", std::nullopt},
      {"sRGB rgb(255, 0, 0", std::nullopt},
      {"sRGB rgb(255; 0)", std::nullopt},
      {"sRGB rgb(" + std::string(247, '1') + ")", std::nullopt},  // 257 bytes
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalized_color_text(c.text), c.expected);
  }
  // 9 bytes of prefix, 246 digits and the bracket make 256, which is still accepted; one more
  // digit gives the refused 257-byte case above.
  const std::string longest = "sRGB rgb(" + std::string(246, '1') + ")";
  ASSERT_EQ(longest.size(), 256u);
  EXPECT_EQ(normalized_color_text(longest), longest);  // 256 bytes
}

}  // namespace
}  // namespace velmora::capture::session
