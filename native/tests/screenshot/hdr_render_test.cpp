// render-hdr over real HDR folders: the input rules, the PNG outputs read back
// with libpng, and that nothing in a folder is ever overwritten.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/uuid.h"
#include "image/band_pool.h"
#include "platform/image_codec.h"
#include "screenshot/hdr/composite.h"
#include "screenshot/hdr/gain_map_jpeg.h"
#include "screenshot/hdr/hdr_color.h"
#include "screenshot/hdr/hdr_folder.h"
#include "screenshot/hdr/hdr_png.h"
#include "screenshot/hdr/hdr_renderer.h"
#include "screenshot/selection_clipboard_service.h"
#include "support/fixture_tool.h"
#include "support/helper_process.h"

namespace velmora::native::screenshot::hdr {
namespace {
namespace fs = std::filesystem;
using testing::kConvert;
using testing::run_fixture_tool;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// a missing output shows up in the check that follows.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets its own root with one render folder inside it. Links, moved files and extracted
// data go in the root, beside the folder, so they do not appear in its listing, and removing the
// root cleans up both.
class HdrFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("velmora-hdr-" + core::Uuid::v4().to_string());
    folder_ = root_ / ("hdr-" + core::Uuid::v4().to_string());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes the two files a render reads. An ASSERT in here leaves only this helper, not the test
  // that called it, so a failed conversion is recorded and the test runs on. The mask must match
  // the picture's 64x64 unless a test wants a mismatch.
  void inputs(const std::string& picture, const std::string& mask, const std::string& mask_size = "64x64") {
    ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "64x64", picture, (folder_ / "sdr.png").string()}));
    ASSERT_TRUE(run_fixture_tool({kConvert, "-size", mask_size, mask, (folder_ / "mask.png").string()}));
  }
  bool render(HdrImageFormat format = HdrImageFormat::png) {
    return ColorManagedHdrImageRenderer{}.render(folder_.string(), format).has_value();
  }
  // Directory iteration has no fixed order, so the names are sorted before they are compared with
  // a list.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root_;
  fs::path folder_;
};

TEST_F(HdrFolderTest, FolderFileAndImageRules) {
  std::string upper = folder_.filename().string();
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  // Only the id is in capitals: substr(4) drops the upper-cased "HDR-" and the lower-case prefix
  // is put back. Such a folder is accepted.
  fs::create_directory(root_ / ("hdr-" + upper.substr(4)));
  // The link's own name follows the rule and its target is a valid folder, so being a link is the
  // only ground for refusing it. Its random name is not kept, hence the search for it on the next
  // line.
  fs::create_directory_symlink(folder_, root_ / ("hdr-" + core::Uuid::v4().to_string()));
  const fs::path link = *std::find_if(fs::directory_iterator(root_), fs::directory_iterator(), [](const auto& e) {
    return e.is_symlink();
  });
  struct Case {
    std::string path;
    bool valid;
  };
  // The relative path is the valid one without its leading slash, and the ".." path leads back to
  // the same folder, so both fail on their form and not on where they lead.
  const Case cases[] = {
      {folder_.string(), true},
      {(root_ / ("hdr-" + upper.substr(4))).string(), true},
      {folder_.lexically_relative("/").string(), false},
      {(folder_ / ".." / folder_.filename()).string(), false},
      {(root_ / "hdr-xyz").string(), false},
      {link.string(), false},
      {(root_ / ("hdr-" + core::Uuid::v4().to_string())).string(), false},  // missing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(validated_directory(c.path).has_value(), c.valid);
  }

  inputs("xc:red", "xc:white");
  EXPECT_TRUE(read_image((folder_ / "sdr.png").string()));
  fs::create_symlink(folder_ / "sdr.png", folder_ / "linked.png");
  std::ofstream(folder_ / "empty.png").close();
  EXPECT_FALSE(read_image((folder_ / "linked.png").string()));
  EXPECT_FALSE(read_image((folder_ / "empty.png").string()));

  // An output read back must hold exactly what was written, over several reads.
  std::string written(200'000, '\0');
  // The pattern repeats every 251 bytes. As 251 is an odd prime, blocks of a power-of-two size do
  // not line up with it, and a block read twice or out of place would differ.
  for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<char>(i * 31 % 251);
  std::ofstream(folder_ / "written.png", std::ios::binary) << written;
  std::string changed = written;
  // One flipped bit well past the start is found only if the comparison goes on beyond the first
  // read.
  changed[150'000] ^= 1;
  const std::string path = (folder_ / "written.png").string();
  EXPECT_TRUE(read_image_matching(path, written));
  EXPECT_FALSE(read_image_matching(path, changed));
  // One byte less and one byte more: equal content up to the shorter end is not enough, the
  // lengths must agree too.
  EXPECT_FALSE(read_image_matching(path, written.substr(0, written.size() - 1)));
  EXPECT_FALSE(read_image_matching(path, written + "x"));
  fs::create_symlink(folder_ / "written.png", folder_ / "linked-written.png");
  EXPECT_FALSE(read_image_matching((folder_ / "linked-written.png").string(), written));

  // A PNG starts with an 8-byte signature and a 25-byte header chunk, which is why the animation
  // chunk is spliced in at offset 33.
  std::string png = slurp(folder_ / "sdr.png");
  EXPECT_EQ(dimensions(png), (PixelSize{64, 64}));
  // An animation control chunk after the header makes it an animated PNG.
  std::string animated = png.substr(0, 33) + std::string("\0\0\0\x08" "acTL" "\0\0\0\x02\0\0\0\0" "crc!", 20) + png.substr(33);
  EXPECT_FALSE(dimensions(animated));
  // The width is a big-endian number at offset 16, after the signature and the header chunk's
  // length and type.
  std::string wide = png;
  wide[16] = 0, wide[17] = 0, wide[18] = 0x20, wide[19] = 0x01;  // 8193 pixels wide
  EXPECT_FALSE(dimensions(wide));
  EXPECT_FALSE(dimensions("not a png"));
}

TEST_F(HdrFolderTest, PngRenderRaisesTheMaskedPicturePastStandardWhite) {
  inputs("xc:white", "xc:white");
  ASSERT_TRUE(render());
  EXPECT_EQ(names(), (std::vector<std::string>{"fallback.png", "image.png", "mask.png", "preview.png", "sdr.png"}));
  for (const char* name : {"image.png", "preview.png", "fallback.png"}) {
    struct stat st{};
    ASSERT_EQ(::stat((folder_ / name).c_str(), &st), 0);
    // The outputs are readable and writable by their owner alone, whatever the usual file mode
    // would be.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  for (const char* name : {"image.png", "preview.png"}) {
    // The decoder gives 16-bit samples whatever the file's depth, so bit_depth is checked
    // separately to tell what was stored.
    auto png = decode_png(slurp(folder_ / name));
    ASSERT_TRUE(png) << name;
    EXPECT_EQ(png->bit_depth, 16) << name;
    ASSERT_TRUE(png->tags.cicp) << name;
    EXPECT_EQ(*png->tags.cicp, kCicpDisplayP3Pq) << name;
    // White under a white mask is four times standard white: 812 cd/m² in PQ.
    const double expected = pq_from_linear(4.0) * 65535.0;
    // The tolerance is 2 steps out of 65535, enough for rounding but not for a different curve or
    // peak.
    EXPECT_NEAR(png->rgba[0], expected, 2.0) << name;
    EXPECT_NEAR(png->rgba[1], expected, 2.0) << name;
  }
  auto fallback = decode_png(slurp(folder_ / "fallback.png"));
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->bit_depth, 8);
  EXPECT_EQ(fallback->tags.icc_profile, display_p3_icc_profile());
  // The 8-bit value 255 widens to 255 * 257 = 65535.
  EXPECT_EQ(fallback->rgba[0], 65535);  // the peak rolls off to standard white

  // One folder takes one render: a second leaves every output as it was.
  const std::string before = slurp(folder_ / "image.png") + slurp(folder_ / "preview.png") + slurp(folder_ / "fallback.png");
  // The outputs of the first render are still there, and they make the second one fail instead of
  // being replaced.
  EXPECT_FALSE(render());
  EXPECT_EQ(slurp(folder_ / "image.png") + slurp(folder_ / "preview.png") + slurp(folder_ / "fallback.png"), before);
}

TEST_F(HdrFolderTest, JpegRenderCarriesAGainMapOthersCanFind) {
  inputs("xc:white", "xc:white");
  ASSERT_TRUE(render(HdrImageFormat::jpeg));
  EXPECT_EQ(names(), (std::vector<std::string>{"fallback.png", "image.jpg", "mask.png", "preview.png", "sdr.png"}));
  const std::string jpeg = slurp(folder_ / "image.jpg");
  auto decoded = decode_gain_map_jpeg(jpeg);
  ASSERT_TRUE(decoded);
  ASSERT_TRUE(decoded->metadata);
  // The headroom is a base-2 logarithm: four times white is log2(4) = 2.
  EXPECT_NEAR(decoded->metadata->alternate_headroom, 2.0, 1e-3);  // white raised to four times white
  LinearImage hdr = expanded(*decoded);
  // Multiplying the base picture by its gain map must give the raised level back; JPEG loss is why
  // the tolerance is wider than in the PNG test.
  EXPECT_NEAR(hdr.rgba[0], 4.0, 0.05);
  auto preview = decode_png(slurp(folder_ / "preview.png"));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->bit_depth, 16);
  // The preview stores PQ codes, so its sample is scaled to 0..1 and taken back to linear light
  // before it is compared with 4.
  EXPECT_NEAR(linear_from_pq(preview->rgba[0] / 65535.0), 4.0, 0.05);
  auto fallback = decode_png(slurp(folder_ / "fallback.png"));
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->bit_depth, 8);

  // The Multi-Picture index is readable by other tools, and what it points at is the gain map.
  const fs::path extracted = root_ / "gain-map.jpg";
  // The paths are passed as $0 and $1 and quoted in the script, so the shell does not split or
  // interpret them.
  ASSERT_TRUE(run_fixture_tool({"/bin/sh", "-c", "exiftool -b -MPImage2 \"$0\" > \"$1\"", (folder_ / "image.jpg").string(), extracted.string()}));
  const std::string map = slurp(extracted);
  // FF D8 is the marker every JPEG starts with, so the index offset points exactly at the second
  // picture.
  EXPECT_EQ(map.substr(0, 2), "\xFF\xD8");
  // The length of 28 takes in the zero byte that ends the 27-character name.
  EXPECT_NE(map.find(std::string("urn:iso:std:iso:ts:21496:-1\0", 28)), std::string::npos);
  // The extracted picture must occur in the file byte for byte, so the offset and the length in
  // the index are both right.
  EXPECT_NE(jpeg.find(map), std::string::npos);

  // A black mask leaves the picture in standard range; that render is accepted too.
  fs::remove_all(folder_);
  // A folder takes one render only, so the second case starts from an empty one.
  fs::create_directories(folder_);
  inputs("xc:gray50", "xc:black");
  EXPECT_TRUE(render(HdrImageFormat::jpeg));
  auto flat = decode_gain_map_jpeg(slurp(folder_ / "image.jpg"));
  ASSERT_TRUE(flat && flat->metadata);
  // Nothing is raised, so the ratio is 1 and its logarithm 0.
  EXPECT_NEAR(flat->metadata->alternate_headroom, 0.0, 1e-6);
}

TEST_F(HdrFolderTest, RefusedRendersWriteNothing) {
  enum class Damage { none, link_picture, picture_data, mask_data };
  struct Case {
    const char* name;
    std::string mask_size;
    Damage damage;
    HdrImageFormat format;
  };
  const Case cases[] = {
      {"mask of another size", "63x64", Damage::none, HdrImageFormat::png},
      {"picture is a link", "64x64", Damage::link_picture, HdrImageFormat::png},
      {"heic cannot carry a gain map here", "64x64", Damage::none, HdrImageFormat::heic},
      // Rows are used as they decode: a picture that fails only at the end of
      // its image data still fails the render, in either format.
      {"picture damaged after its header", "64x64", Damage::picture_data, HdrImageFormat::png},
      {"picture damaged after its header, jpeg", "64x64", Damage::picture_data, HdrImageFormat::jpeg},
      {"mask damaged after its header", "64x64", Damage::mask_data, HdrImageFormat::png},
  };
  // The CRC of the last image data chunk made wrong: libpng finds it only
  // once that chunk's data has been decoded.
  auto damage_last_crc = [](const fs::path& path) {
    std::string png = slurp(path);
    // The last image data chunk is wanted, because an error there appears after all rows before it
    // have been decoded and perhaps used.
    const std::size_t type = png.rfind("IDAT");
    ASSERT_NE(type, std::string::npos);
    // A chunk's length is the four bytes before its type. The cast through unsigned char keeps a
    // byte of 0x80 or more from turning into a huge value when widened.
    const auto byte = [&](std::size_t i) { return std::size_t{static_cast<unsigned char>(png[type - 4 + i])}; };
    // The checksum follows the data: the type's position, plus 4 for the type, plus the length. A
    // length of 0, 0, 1, 244 is 500, so it would start 504 bytes after the type's first letter.
    const std::size_t crc = type + 4 + (byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
    ASSERT_LT(crc, png.size());
    // XOR with 0xFF changes the byte whatever it was, so the checksum is sure to be wrong.
    png[crc] = static_cast<char>(png[crc] ^ 0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << png;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    inputs("gradient:red-blue", "xc:white", c.mask_size);
    if (c.damage == Damage::link_picture) {
      // The picture is moved out and linked back under its old name. Its content stays readable,
      // so the render has to fail on the link itself.
      fs::rename(folder_ / "sdr.png", root_ / "elsewhere.png");
      fs::create_symlink(root_ / "elsewhere.png", folder_ / "sdr.png");
    }
    if (c.damage == Damage::picture_data) damage_last_crc(folder_ / "sdr.png");
    if (c.damage == Damage::mask_data) damage_last_crc(folder_ / "mask.png");
    EXPECT_FALSE(render(c.format));
    // The listing must hold the two inputs and nothing more, so neither a finished output nor a
    // partly written one may remain after a failure.
    EXPECT_EQ(names(), (std::vector<std::string>{"mask.png", "sdr.png"}));
  }
}

TEST_F(HdrFolderTest, StandardRangeAndTheCommandReply) {
  // Black mask: nothing is raised, yet the PNG is still a 16-bit PQ image.
  inputs("xc:gray50", "xc:black");
  // Runs the command in a process of its own, so argument parsing, the exit status and the printed
  // reply are tested along with the renderer.
  auto run = testing::run_helper({"render-hdr", "--directory", folder_.string(), "--format", "png"});
  EXPECT_EQ(run.status, 0);
  // The whole line is compared, which fixes the order of the keys and the final newline as well as
  // the values.
  EXPECT_EQ(run.out, "{\"data\":{\"completed\":true},\"ok\":true,\"schemaVersion\":1}\n");
  auto image = decode_png(slurp(folder_ / "image.png"));
  ASSERT_TRUE(image);
  // Mid grey that is not raised must stay below the PQ code of standard white.
  EXPECT_LT(image->rgba[0], pq_from_linear(1.0) * 65535.0);

  // The folder already holds the outputs of the first run, so this one must exit with 1 and report
  // the failure as JSON on standard output.
  auto again = testing::run_helper({"render-hdr", "--directory", folder_.string()});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out,
            "{\"error\":{\"code\":\"outputFailed\",\"message\":\"HDR image rendering is unavailable.\","
            "\"recoverable\":true},\"ok\":false,\"schemaVersion\":1}\n");
}

class RecordingOwner final : public ClipboardOwner {
 public:
  // Mutable because publish is const. This owner accepts each item, so a failed copy in the test
  // stems from the service.
  mutable std::vector<ClipboardItem> published;
  std::expected<void, ClipboardOwnerError> publish(const ClipboardItem& item) const override {
    published.push_back(item);
    return {};
  }
};

TEST_F(HdrFolderTest, CopyHdrOffersTheHeicThePreviewAndATiffFallback) {
  inputs("xc:white", "xc:white");
  ASSERT_TRUE(render());
  auto owner = std::make_shared<RecordingOwner>();
  SelectionClipboardService service(owner);
  // Only a HEIC render leaves an image.heic: a PNG render alone cannot be copied.
  EXPECT_FALSE(service.copy_hdr(folder_.string()));
  // The converter supplies the missing image.heic. Its picture is only the fallback's, which is
  // enough here because the test compares the published bytes with the file.
  ASSERT_TRUE(run_fixture_tool({kConvert, (folder_ / "fallback.png").string(), (folder_ / "image.heic").string()}));
  ASSERT_TRUE(service.copy_hdr(folder_.string()));
  ASSERT_EQ(owner->published.size(), 1u);
  const auto& item = owner->published[0].representations;
  ASSERT_EQ(item.size(), 3u);
  // The order is part of the check: the HDR file comes first, then the HDR preview, then the
  // standard-range picture.
  EXPECT_EQ(item[0].type, "image/heic");
  EXPECT_EQ(item[0].bytes, slurp(folder_ / "image.heic"));
  EXPECT_EQ(item[1].type, "image/png");
  EXPECT_EQ(item[1].bytes, slurp(folder_ / "preview.png"));
  EXPECT_EQ(item[2].type, "image/tiff");
  auto tiff = platform::decode_first_image(item[2].bytes);
  auto fallback = platform::decode_first_image(slurp(folder_ / "fallback.png"));
  ASSERT_TRUE(tiff && fallback);
  // The TIFF is a new encoding of fallback.png, so the two are compared by decoded pixels and
  // colour profile, not by bytes.
  EXPECT_EQ(tiff->pixels, fallback->pixels);
  EXPECT_EQ(tiff->icc_profile, display_p3_icc_profile());

  // An 8-bit preview is no HDR image.
  fs::remove(folder_ / "preview.png");
  fs::copy_file(folder_ / "fallback.png", folder_ / "preview.png");
  EXPECT_FALSE(service.copy_hdr(folder_.string()));
  // The count is still 1, so the refused copy did not reach the owner and the earlier item stays.
  EXPECT_EQ(owner->published.size(), 1u);
}

TEST(HdrPng, FilesCompressedInBandsReadBackRowForRow) {
  // Rows of every size the segments split badly: one pixel, a height that is
  // no multiple of the segment height, and several segments per band.
  const PixelSize sizes[] = {{1, 1}, {5, 17}, {33, 70}, {64, 64}};
  auto level = [](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    // A different odd factor for each coordinate, cut to 16 bits, makes neighbouring pixels, rows
    // and channels differ, so a misplaced row or swapped channel is noticed. For x = 1, y = 0, c =
    // 0 the level is 7919.
    return static_cast<std::uint16_t>((x * 7919u + y * 104729u + c * 31337u) & 0xFFFF);
  };
  image::BandPool pool(4);
  for (const PixelSize size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    // The row is computed from y alone, with no state kept between calls, so bands may ask for
    // rows in whatever order or from several threads.
    auto deep = [&](std::uint32_t y, std::uint16_t* row) {
      for (std::uint32_t x = 0; x < size.width; ++x)
        for (std::uint32_t c = 0; c < 4; ++c) row[x * 4 + c] = level(x, y, c);
    };
    auto shallow = [&](std::uint32_t y, std::uint8_t* row) {
      for (std::uint32_t x = 0; x < size.width; ++x)
        for (std::uint32_t c = 0; c < 4; ++c) row[x * 4 + c] = static_cast<std::uint8_t>(level(x, y, c) >> 8);
    };
    auto png16 = encode_png16_rows(size, deep, kCicpDisplayP3Pq, &pool);
    auto png8 = encode_png8_rows(size, shallow, "Display P3", display_p3_icc_profile(), &pool);
    ASSERT_TRUE(png16 && png8);
    // Where the streams end depends on the rows alone, not on the threads.
    EXPECT_EQ(*png16, *encode_png16_rows(size, deep, kCicpDisplayP3Pq));
    // The second encoding gets no pool. Equal bytes mean that the number of threads leaves no
    // trace in the file.
    EXPECT_EQ(*png8, *encode_png8_rows(size, shallow, "Display P3", display_p3_icc_profile()));

    auto wide = decode_png(*png16);
    auto narrow = decode_png(*png8);
    ASSERT_TRUE(wide && narrow);
    EXPECT_EQ(wide->bit_depth, 16);
    EXPECT_EQ(wide->tags.cicp, kCicpDisplayP3Pq);
    EXPECT_EQ(narrow->bit_depth, 8);
    EXPECT_EQ(narrow->tags.icc_profile, display_p3_icc_profile());
    for (std::uint32_t y = 0; y < size.height; ++y)
      for (std::uint32_t x = 0; x < size.width; ++x)
        for (std::uint32_t c = 0; c < 4; ++c) {
          // Rows lie one after another with four samples per pixel. The widening to size_t comes
          // first so that the product is not computed in 32 bits.
          const std::size_t i = (std::size_t{y} * size.width + x) * 4 + c;
          ASSERT_EQ(wide->rgba[i], level(x, y, c)) << x << "," << y << "," << c;
          // The 8-bit file keeps the high byte, and decoding widens it by 257: 7919 >> 8 is 30,
          // which reads back as 7710.
          ASSERT_EQ(narrow->rgba[i], (level(x, y, c) >> 8) * 257) << x << "," << y << "," << c;
        }
  }
}

TEST(HdrColor, StandardRangeLevelsRollTheirPeakOffToWhite) {
  struct Case {
    double peak;       // linear
    double untouched;  // a level below the knee, which must keep its plain 8-bit value
  };
  // The peaks cover a picture darker than white, one exactly at white, one four times brighter,
  // and the brightest level PQ can express, about 49 times white.
  const Case cases[] = {{0.5, 0.2}, {1.0, 0.5}, {4.0, 0.1}, {10000.0 / kReferenceWhiteNits, 0.05}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.peak);
    // The table is indexed by PQ code, so the linear peak is encoded and scaled to 0..65535 first.
    const auto peak_code = static_cast<std::uint16_t>(std::lround(pq_from_linear(c.peak) * 65535.0));
    const std::vector<std::uint8_t> levels = standard_range_levels(peak_code);
    // One entry for each 16-bit code, so a lookup needs no range check.
    ASSERT_EQ(levels.size(), 65536u);
    EXPECT_EQ(levels[0], 0);
    // The levels must not fall anywhere, or a brighter pixel could come out darker than its
    // neighbour.
    EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));
    const auto below = static_cast<std::uint16_t>(std::lround(pq_from_linear(c.untouched) * 65535.0));
    // Below the knee the table must agree with the plain conversion exactly, so that ordinary
    // content looks the same whether or not the picture has bright parts.
    EXPECT_EQ(levels[below], display_p3_level(fast_linear_from_pq(below)));
    if (c.peak >= 1.0) {
      EXPECT_EQ(levels[peak_code], 255);  // the peak becomes standard white, not brighter
    } else {
      // A picture that stays under white is not stretched to fill the range: its peak keeps its
      // ordinary level instead of becoming 255.
      EXPECT_EQ(levels[peak_code], display_p3_level(fast_linear_from_pq(peak_code)));  // only clamped
    }
  }
}

TEST(GainMapJpeg, BandsChangeNothingInTheFile) {
  // A ramp raised under half a mask: every channel has its own gain range.
  const PixelSize size{48, 37};
  LinearImage sdr{size, PixelBuffer<float>(std::size_t{size.width} * size.height * 4)};
  for (std::uint32_t y = 0; y < size.height; ++y)
    for (std::uint32_t x = 0; x < size.width; ++x) {
      float* p = &sdr.rgba[(std::size_t{y} * size.width + x) * 4];
      // Red grows with x, green with y, and blue is constant; dividing by the full width and
      // height keeps both ramps just below 1.
      p[0] = static_cast<float>(x) / size.width, p[1] = static_cast<float>(y) / size.height, p[2] = 0.25f, p[3] = 1.0f;
    }
  LinearImage hdr = sdr;
  // i steps by whole pixels, so i / 4 is the pixel index and its remainder by the width is x.
  // Columns 0 to 23 are raised; alpha is left alone.
  for (std::size_t i = 0; i < hdr.rgba.size(); i += 4)
    if ((i / 4) % size.width < size.width / 2)
      for (std::size_t c = 0; c < 3; ++c) hdr.rgba[i + c] *= 4.0f;
  image::BandPool pool(3);
  auto banded = encode_gain_map_jpeg(sdr, hdr, &pool);
  auto single = encode_gain_map_jpeg(sdr, hdr);
  ASSERT_TRUE(banded && single);
  // Gain ranges belong to the whole picture, so bands may not each work out their own; a
  // difference would show up in these bytes.
  EXPECT_EQ(*banded, *single);
  auto decoded = decode_gain_map_jpeg(*banded);
  ASSERT_TRUE(decoded && decoded->metadata);
  EXPECT_EQ(decoded->map_size, size);
  // The brightest value is the last row's green, raised fourfold.
  EXPECT_NEAR(decoded->metadata->alternate_headroom, std::log2(4.0 * 36 / 37), 1e-6);
  const LinearImage expanded_image = expanded(*decoded);
  // The raised left half comes back raised, the right half as it was (JPEG-close).
  const std::size_t left = (std::size_t{20} * size.width + 10) * 4, right = (std::size_t{20} * size.width + 40) * 4;
  EXPECT_NEAR(expanded_image.rgba[left + 1], 4.0 * sdr.rgba[left + 1], 0.08);
  EXPECT_NEAR(expanded_image.rgba[right + 1], sdr.rgba[right + 1], 0.03);
}

TEST(HdrColor, PqRoundTripsAndPinsItsReferencePoints) {
  // PQ ends at 10000 cd/m², and linear 1.0 stands for the reference white, so their quotient must
  // give the top code of 1.
  EXPECT_NEAR(pq_from_linear(10000.0 / kReferenceWhiteNits), 1.0, 1e-9);
  EXPECT_NEAR(pq_from_linear(1.0), 0.5807, 1e-3);  // 203 cd/m²
  EXPECT_EQ(pq_from_linear(-1.0), pq_from_linear(0.0));  // below black is black
  // The tolerance is absolute up to 1 and grows with the value above it, since rounding errors
  // grow with the level as well.
  for (double v : {0.0, 0.001, 0.5, 1.0, 4.0, 40.0}) EXPECT_NEAR(linear_from_pq(pq_from_linear(v)), v, 1e-6 * std::max(1.0, v));
}

TEST(HdrColor, PicturesLandInLinearDisplayP3FromTheirTags) {
  // sRGB red lies inside Display P3 at about (0.8225, 0.0332, 0.0171); white stays white.
  DecodedPng srgb{{2, 1}, 8, true, {65535, 0, 0, 65535, 65535, 65535, 65535, 32768}, {}};
  auto linear = to_linear_display_p3(srgb);
  ASSERT_TRUE(linear);
  EXPECT_NEAR(linear->rgba[0], 0.8225, 2e-3);
  EXPECT_NEAR(linear->rgba[1], 0.0332, 2e-3);
  EXPECT_NEAR(linear->rgba[2], 0.0171, 2e-3);
  EXPECT_NEAR(linear->rgba[4], 1.0, 1e-3);
  EXPECT_NEAR(linear->rgba[7], 0.5, 1e-4);

  // A picture tagged Display P3 only loses its curve, at every 8-bit level.
  DecodedPng p3{{256, 1}, 8, true, {}, {}};
  p3.tags.icc_profile = display_p3_icc_profile();
  std::vector<std::uint8_t> levels;
  for (int v = 0; v < 256; ++v) {
    // The factor 257 maps 0..255 onto 0..65535 with both ends exact.
    const auto wide = static_cast<std::uint16_t>(v * 257);
    // Green runs opposite to red and blue. 65535 - v * 257 equals (255 - v) * 257, so it is the
    // exact wide form of the 255 - v stored in levels.
    p3.rgba.insert(p3.rgba.end(), {wide, static_cast<std::uint16_t>(65535 - wide), wide, 65535});
    levels.insert(levels.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v), 255});
  }
  auto converted = to_linear_display_p3(p3);
  ASSERT_TRUE(converted);
  // The expected values come from the direct 8-bit path, so the conversion through the embedded
  // profile and the direct one are held to the same result.
  const LinearImage expected = from_display_p3_components(p3.size, levels);
  for (std::size_t i = 0; i < expected.rgba.size(); ++i) ASSERT_NEAR(converted->rgba[i], expected.rgba[i], 2e-3) << i;
}

}  // namespace
}  // namespace velmora::native::screenshot::hdr
