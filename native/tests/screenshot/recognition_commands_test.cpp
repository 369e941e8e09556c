// recognize-text, recognize-qr, warm-text-recognition and translate-text run as
// the helper process over the installed Tesseract, ZBar and Apertium.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/base64.h"
#include "support/fixture_tool.h"
#include "support/helper_process.h"
#include "support/wire_fixture.h"

namespace velmora::native {
namespace {

namespace fs = std::filesystem;
using testing::kConvert;
using testing::run_fixture_tool;
using testing::run_helper;

// Names the session folder as well as filling sessionId in the requests. The upper-case form
// differs only in letter case, and requests that use it still point at the lower-case folder.
constexpr const char* kSession = "6a1c9e3b-2f4d-4c8a-9b7e-0d5f3a2c1e4b";
constexpr const char* kSessionUpper = "6A1C9E3B-2F4D-4C8A-9B7E-0D5F3A2C1E4B";

// Tests compare the helper's whole output, so key order and the final newline count. The data is
// spliced in as raw JSON.
std::string success(const std::string& data) { return R"({"data":)" + data + R"(,"ok":true,"schemaVersion":1})" "\n"; }

std::string unavailable(const std::string& message) {
  return R"({"error":{"code":"outputFailed","message":")" + message +
         R"(","recoverable":true},"ok":false,"schemaVersion":1})" "\n";
}

// The CRC-32 that PNG chunks carry, one bit at a time. 0 - (crc & 1) is all ones when the low bit
// is set and zero otherwise, so the polynomial is applied without a branch.
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// Most significant byte first, as PNG stores integers: 32769 becomes 00 00 80 01. The braces build
// the string from four chars, so zero bytes are kept.
std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// The length counts the data alone, while the CRC covers the type and the data.
std::string png_chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A white 8-bit grey PNG one row high, in stored (uncompressed) deflate blocks:
// ImageMagick refuses to make images this wide.
std::string white_row_png(std::uint32_t width) {
  // A PNG row starts with a filter byte, here 0 for no filter, so the row is width + 1 bytes long.
  const std::string row = std::string(1, '\0') + std::string(width, '\xff');
  std::string deflate = "\x78\x01";
  // A stored block has a 16-bit length and so holds at most 65535 bytes. A width of 32769 gives
  // 32770 bytes and fits in one block; a width of 65535 would need a second block for its last
  // byte.
  for (std::size_t at = 0; at < row.size(); at += 65'535) {
    const std::string block = row.substr(at, 65'535);
    const auto n = static_cast<std::uint16_t>(block.size());
    // Bit 0 marks the final block, and the zero bits above it select the stored type. A decoder
    // would read past the data if no block were marked.
    deflate += char(at + 65'535 >= row.size() ? 1 : 0);
    // The length and its complement, low byte first: 32770 is 0x8002, written 02 80 FD 7F.
    deflate += {char(n), char(n >> 8), char(~n), char(~n >> 8)};
    deflate += block;
  }
  // Adler-32 of the uncompressed row, filter byte included, which closes the zlib stream. Unlike
  // the block lengths it is written high byte first.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : row) {
    a = (a + c) % 65'521;
    b = (b + a) % 65'521;
  }
  deflate += be32((b << 16) | a);
  // After width and height: 8 bits per sample, colour type 0 for grey, then the default
  // compression, filter and no interlacing.
  const std::string ihdr = be32(width) + be32(1) + std::string{8, 0, 0, 0, 0};
  return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr) + png_chunk("IDAT", deflate) + png_chunk("IEND", "");
}

class RecognitionCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-recognize.XXXXXX").string();
    root = mkdtemp(pattern.data());
    fs::create_directories(folder());
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path folder() const { return root / kSession; }
  std::string source() const { return (folder() / "source.png").string(); }

  // The request travels as base64 of its JSON. Its path is always source(), whatever session is
  // passed, so a test can change the id without moving the file. Nothing is escaped, so the values
  // must not need JSON escaping.
  std::vector<std::string> command(const char* word, const std::string& session = kSession) const {
    const std::string json = R"({"schemaVersion":1,"sessionId":")" + session + R"(","sourcePath":")" + source() + "\"}";
    return {word, "--request-json", core::base64::encode(json)};
  }

  // A QR code of `text` as `name` in the session folder.
  std::string qr(const std::string& text, const std::string& name) const {
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
    // yields a value.
    const std::string path = (folder() / name).string();
    EXPECT_TRUE(run_fixture_tool({"qrencode", "-s", "4", "-m", "2", "-o", path, text}));
    return path;
  }

  fs::path root;
};

TEST_F(RecognitionCommandsTest, RecognisesRenderedTextAndABlankImage) {
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "1024x256", "xc:white", "-font", "DejaVu-Sans", "-pointsize", "64",
                                "-fill", "black", "-annotate", "+32+160", "Velmora OCR 123", source()}));
  // The reply the main application's reader decodes from the same sample.
  auto text = run_helper(command("recognize-text"));
  EXPECT_EQ(text.out, testing::fixture_text("wire/reply-recognize-text.json") + "\n");
  EXPECT_EQ(text.status, 0);

  // Overwrites the first image. An image without text is a success with an empty string, not a
  // failure.
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "640x200", "xc:white", source()}));
  auto blank = run_helper(command("recognize-text"));
  EXPECT_EQ(blank.out, success(R"({"text":""})"));
  EXPECT_EQ(blank.status, 0);
}

TEST_F(RecognitionCommandsTest, WarmsUpOnTheInstalledLanguages) {
  auto warmed = run_helper({"warm-text-recognition"});
  EXPECT_EQ(warmed.out, success(R"({"completed":true})"));
  EXPECT_EQ(warmed.status, 0);
}

TEST_F(RecognitionCommandsTest, DecodesQrCodesInReadingOrder) {
  qr("https://example.com/a", "source.png");
  EXPECT_EQ(run_helper(command("recognize-qr")).out, success(R"({"values":["https://example.com/a"]})"));

  // A 3x3 montage of nine distinct codes: the first eight in row order.
  std::vector<std::string> montage = {"montage"};
  // Each tile has its own text, so the reply shows both the order of the codes and which one was
  // dropped.
  for (int i = 1; i <= 9; ++i) montage.push_back(qr("code " + std::to_string(i), "tile" + std::to_string(i) + ".png"));
  montage.insert(montage.end(), {"-tile", "3x3", "-geometry", "+24+24", source()});
  ASSERT_TRUE(run_fixture_tool(montage));
  EXPECT_EQ(run_helper(command("recognize-qr")).out, testing::fixture_text("wire/reply-recognize-qr.json") + "\n");

  // Three copies of one code give a single value: repeats are merged in the reply.
  const std::string same = qr("same text", "same.png");
  ASSERT_TRUE(run_fixture_tool({"montage", same, same, same, "-tile", "3x1", "-geometry", "+24+24", source()}));
  EXPECT_EQ(run_helper(command("recognize-qr")).out, success(R"({"values":["same text"]})"));
}

TEST_F(RecognitionCommandsTest, RefusedSourcesAnswerTheCommandsSentence) {
  qr("https://example.com/a", "real.png");
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> arguments;
    std::string out;
  };
  // The arguments are built here, before any source exists, which works because they hold only its
  // path. Each prepare step runs later, just before its own helper run.
  const Case cases[] = {
      {"session id in upper case", [] {}, command("recognize-qr", kSessionUpper),
       unavailable("QR recognition is unavailable.")},
      {"source.png a symbolic link", [&] { fs::create_symlink(folder() / "real.png", source()); },
       command("recognize-text"), unavailable("Text recognition is unavailable.")},
      {"a PNG of 32769x1", [&] { std::ofstream(source(), std::ios::binary) << white_row_png(32'769); },
       command("recognize-text"), unavailable("Text recognition is unavailable.")},
      {"an animated image",
       [&] { ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "64x64", "xc:white", "xc:black", "gif:" + source()})); },
       command("recognize-qr"), unavailable("QR recognition is unavailable.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts without a source. Removing a symbolic link deletes the link and leaves
    // real.png in place, and removing a missing file is no error.
    fs::remove(source());
    c.prepare();
    auto run = run_helper(c.arguments);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, 1);
  }

  // One pixel narrower is within the limits, so the refusal above is the size's.
  fs::remove(source());
  // 32768 is accepted and 32769 is not, so the limit on a side is inclusive. A blank row holds no
  // code, hence the empty list in a successful reply.
  std::ofstream(source(), std::ios::binary) << white_row_png(32'768);
  EXPECT_EQ(run_helper(command("recognize-qr")).out, success(R"({"values":[]})"));
}

// A four-byte length, high byte first, then the body: 300 bytes are announced as 00 00 01 2C. The
// length counts bytes, not characters, which matters for the Chinese text below.
std::string frame(const std::string& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + body;
}

// The text goes into the JSON unescaped, so it must hold no quotes, backslashes or control
// characters.
std::string translation(const std::string& text, const std::string& source, const std::string& target) {
  return frame(R"({"schemaVersion":1,"text":")" + text + R"(","sourceLanguage":")" + source +
               R"(","targetLanguage":")" + target + "\"}");
}

// True when grep finds a line that is the mode alone after optional leading blanks; -x stops a
// longer mode name from matching. Without apertium grep sees no lines and the answer is false. The
// mode is pasted into a shell command, so pass plain names only.
bool pair_installed(const char* mode) {
  return run_fixture_tool({"sh", "-c", std::string("apertium -l | grep -qx '[[:space:]]*") + mode + "'"});
}

TEST(TranslationCommand, StatusesFromTheInstalledPairs) {
  const std::string fox = "The quick brown fox jumps over the lazy dog.";
  struct Case {
    const char* name;
    std::string input;
    std::string out;
  };
  // A translation that cannot be done is still a successful reply with a status. Only the empty
  // frame, whose length prefix is zero and has no body after it, gets an error reply.
  const Case cases[] = {
      {"same language", translation("Hello", "en", "en"), success(R"({"status":"sameLanguage"})")},
      {"a pair Debian does not have", translation(fox, "en", "ja"), success(R"({"status":"unsupportedLanguage"})")},
      {"traditional Chinese detected, simplified target", translation("繁體中文辨識", "auto", "zh-Hans"),
       success(R"({"status":"unsupportedLanguage"})")},
      {"a frame of 0 bytes", std::string(4, '\0'),
       R"({"error":{"code":"internalError","message":"The native helper encountered an unexpected error.","recoverable":true},"ok":false,"schemaVersion":1})"
       "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = run_helper({"translate-text"}, {.input = c.input});
    EXPECT_EQ(run.out, c.out);
  }

  // With PATH pointing nowhere, apertium cannot be found by name. That is reported as a status
  // with exit code 0, apart from the statuses for a language or a pair.
  auto without_apertium = run_helper({"translate-text"}, {.input = translation(fox, "en", "es"), .env = {{"PATH", "/nonexistent"}}});
  EXPECT_EQ(without_apertium.out, success(R"({"status":"unsupportedSystem"})"));
  EXPECT_EQ(without_apertium.status, 0);
}

TEST(TranslationCommand, AKnownPairWithoutItsPackage) {
  // An installed pair would translate the text, so languageRequired can only be seen where the
  // package is absent.
  if (pair_installed("fr-es")) GTEST_SKIP() << "apertium-fr-es is installed here";
  EXPECT_EQ(run_helper({"translate-text"}, {.input = translation("Bonjour", "fr", "es")}).out,
            success(R"({"status":"languageRequired"})"));
}

TEST(TranslationCommand, TranslatesThroughTheEnglishSpanishPair) {
  // Nothing skips this test, so it needs the English-Spanish pair installed.
  auto run = run_helper({"translate-text"},
                        {.input = translation("The quick brown fox jumps over the lazy dog.", "en", "es")});
  EXPECT_EQ(run.status, 0);
  // The wording is the pair's; what it must be is a Spanish translation.
  EXPECT_TRUE(run.out.starts_with(R"({"data":{"status":"translated","text":")")) << run.out;
  // The Spanish for fox, which shows that the text was translated and not merely echoed back.
  EXPECT_NE(run.out.find("zorro"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace velmora::native
