// The Linux parts of recognition and translation against the real libraries
// and programs.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>

#include <gtest/gtest.h>

#include "linux/leptonica_image_decoder.h"
#include "linux/leptonica_pix.h"
#include "linux/pango_sample_renderer.h"
#include "linux/piped_run.h"
#include "linux/tesseract_lstm_init.h"
#include "linux/tesseract_text_recognizer.h"
#include "screenshot/offline_text_recognition_service.h"
#include "support/fixture_tool.h"

namespace velmora::native::linux_platform {
namespace {

namespace fs = std::filesystem;
using testing::kConvert;
using testing::run_fixture_tool;

class LeptonicaDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-images.XXXXXX").string();
    root = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(root); }

  std::vector<std::uint8_t> bytes_of(const std::string& name) {
    std::ifstream in(root / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root;
};

TEST_F(LeptonicaDecoderTest, CountsFramesAndPagesBeforeDecoding) {
  const std::string r = root.string() + "/";
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "6x4", "xc:red", r + "one.png"}));
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "6x4", "xc:red", r + "one.gif"}));
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "6x4", "xc:red", "xc:blue", "xc:green", r + "three.gif"}));
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "6x4", "xc:red", "xc:blue", r + "two.tif"}));
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "6x4", "xc:red", r + "one.jpg"}));
  std::ofstream(root / "text.png") << "not an image at all";

  struct Case {
    const char* file;
    std::optional<std::size_t> images;
  };
  const Case cases[] = {{"one.png", 1}, {"one.gif", 1}, {"three.gif", 3}, {"two.tif", 2}, {"one.jpg", 1},
                        {"text.png", std::nullopt}};
  LeptonicaImageDecoder decoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto header = decoder.header(bytes_of(c.file));
    ASSERT_EQ(header.has_value(), c.images.has_value());
    if (!header) continue;
    EXPECT_EQ(header->images, *c.images);
    EXPECT_EQ(header->width, 6);
    EXPECT_EQ(header->height, 4);
  }
}

TEST_F(LeptonicaDecoderTest, TransparencyLandsOnWhite) {
  const std::string r = root.string() + "/";
  // Left half opaque black, right half fully transparent black.
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "4x1", "xc:none", "-fill", "black", "-draw", "rectangle 0,0 1,0",
                                "-alpha", "on", "PNG32:" + r + "alpha.png"}));
  auto image = LeptonicaImageDecoder().decode(bytes_of("alpha.png"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 4u);
  EXPECT_EQ(image->height, 1u);
  EXPECT_EQ(image->rgb, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255}));
}

// Every kind of picture decodes to the colours its pixels have: an 8-bit grey
// one (the common page of text) takes a way of its own, and a grey line's bytes
// are padded to whole words, so an odd width shows a misread stride.
TEST_F(LeptonicaDecoderTest, DecodesEveryDepthToItsColours) {
  const std::string r = root.string() + "/";
  // The first pixel of the first and the last line in the foreground.
  const std::string pixels = "point 0,0 point 0,2";
  struct Case {
    const char* file;
    std::vector<std::string> draw;  // convert's arguments after the size
    std::vector<std::uint8_t> first_two;
  };
  const Case cases[] = {
      {"grey.png", {"xc:gray(40)", "-fill", "gray(200)", "-draw", pixels, "-type", "Grayscale", "-depth", "8", "PNG:"},
       {200, 200, 200, 40, 40, 40}},
      {"bilevel.png", {"xc:white", "-fill", "black", "-draw", pixels, "-type", "Bilevel", "PNG:"},
       {0, 0, 0, 255, 255, 255}},
      {"palette.png", {"xc:red", "-fill", "blue", "-draw", pixels, "PNG8:"}, {0, 0, 255, 255, 0, 0}},
      {"colour.png", {"xc:red", "-fill", "lime", "-draw", pixels, "PNG24:"}, {0, 255, 0, 255, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> command{kConvert, "-size", "5x3"};
    command.insert(command.end(), c.draw.begin(), c.draw.end() - 1);
    command.push_back(c.draw.back() + r + c.file);
    ASSERT_TRUE(run_fixture_tool(command));
    auto image = LeptonicaImageDecoder().decode(bytes_of(c.file));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 5u);
    ASSERT_EQ(image->height, 3u);
    ASSERT_EQ(image->rgb.size(), 5u * 3 * 3);
    EXPECT_EQ(std::vector<std::uint8_t>(image->rgb.begin(), image->rgb.begin() + 6), c.first_two);
    const std::vector<std::uint8_t> foreground(c.first_two.begin(), c.first_two.begin() + 3);
    const std::vector<std::uint8_t> background(c.first_two.begin() + 3, c.first_two.end());
    const auto last_line = image->rgb.begin() + 2 * 5 * 3;
    EXPECT_EQ(std::vector<std::uint8_t>(last_line, last_line + 3), foreground);
    EXPECT_EQ(std::vector<std::uint8_t>(image->rgb.end() - 3, image->rgb.end()), background);
  }
}

// A manual page in ten-point monospace, as a terminal shows it.
constexpr const char* kManualPage =
    "VELMORA(1)                    User Commands                    VELMORA(1)\n\n"
    "NAME\n       velmora - capture the screen, record it and edit the result\n\n"
    "DESCRIPTION\n       Take a screenshot of a region, a window or the whole display, mark\n"
    "       it up and copy it, save it or pin it over the desktop.\n\n"
    "       Mandatory arguments to long options are mandatory for short options\n       too.\n\n"
    "       -w, --window\n              capture the window under the pointer, with its shadow\n\n"
    "       --delay=SECONDS\n              wait this many seconds before the capture starts; e.g.,\n"
    "              --delay=3 gives time to open a menu";

// Any character from U+2E80 (CJK radicals) to U+D7FF (Hangul), or a full-width
// form (U+FF00 to U+FF7F), by its UTF-8 lead bytes.
bool has_cjk(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if ((lead == 0xE2 && next >= 0xBA) || (lead >= 0xE3 && lead <= 0xED) || (lead == 0xEF && (next == 0xBC || next == 0xBD)))
      return true;
  }
  return false;
}

using RecognitionPageTest = LeptonicaDecoderTest;

TEST_F(RecognitionPageTest, EnglishTextIsReadWithoutCjkGlyphsAndChineseAsChinese) {
  TesseractTextRecognizer recognizer;
  for (const char* model : {"osd", "eng", "fra", "spa", "chi_sim", "chi_tra"})
    if (!recognizer.has_language(model)) GTEST_SKIP() << model << " is not installed";
  const std::string session = "0b7e4c1a-2d3f-4a5b-8c6d-7e8f9a0b1c2d";
  fs::create_directory(root / session);
  const std::string source = (root / session / "source.png").string();
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "760x360", "xc:white", "-font", "DejaVu-Sans-Mono", "-pointsize",
                                "10", "-fill", "black", "-annotate", "+8+16", kManualPage, source}));
  // With every model at once, Tesseract read dashes and commas of this page as CJK glyphs.
  screenshot::OfflineTextRecognitionService service(std::make_shared<const LeptonicaImageDecoder>(),
                                                    std::make_shared<const TesseractTextRecognizer>(),
                                                    std::make_shared<const PangoSampleRenderer>());
  for (std::optional<std::string> language : {std::optional<std::string>(), std::optional<std::string>("en")}) {
    SCOPED_TRACE(language.value_or("detected"));
    auto answer = service.recognize({.schema_version = 1, .session_id = session, .source_path = source,
                                     .language = language});
    ASSERT_TRUE(answer);
    const std::string text = (*answer)["text"].get<std::string>();
    EXPECT_FALSE(has_cjk(text)) << text;
    EXPECT_NE(text.find("capture the window under the pointer"), std::string::npos) << text;
  }
  auto page = LeptonicaImageDecoder().decode(bytes_of(session + "/source.png"));
  ASSERT_TRUE(page);
  EXPECT_EQ(recognizer.detect_script(*page), std::optional<std::string>("Latin"));

  // A page of simplified Chinese is found to be Han and read by the Chinese models.
  const std::string chinese = "截图文字识别在这台电脑上运行。\n选择一个区域，然后复制其中的文字。\n中文和英文都可以识别。";
  ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "520x120", "xc:white", "-font", "Noto-Sans-CJK-SC", "-pointsize",
                                "16", "-fill", "black", "-annotate", "+10+30", chinese, source}));
  page = LeptonicaImageDecoder().decode(bytes_of(session + "/source.png"));
  ASSERT_TRUE(page);
  EXPECT_EQ(recognizer.detect_script(*page), std::optional<std::string>("Han"));
  auto answer = service.recognize({.schema_version = 1, .session_id = session, .source_path = source});
  ASSERT_TRUE(answer);
  EXPECT_TRUE((*answer)["text"].get<std::string>() == chinese) << (*answer)["text"].get<std::string>();
}

// A grey page goes to Tesseract as one channel, any other as three: the same
// page with one corner pixel tinted (so read as colour) reads the same lines
// with the same confidence, Latin and Han alike.
TEST_F(RecognitionPageTest, AGreyPageReadsAsItsColourTwin) {
  TesseractTextRecognizer recognizer;
  for (const char* model : {"eng", "chi_sim"})
    if (!recognizer.has_language(model)) GTEST_SKIP() << model << " is not installed";
  struct Case {
    const char* model;
    const char* font;
    const char* text;
  };
  const Case cases[] = {
      {"eng", "DejaVu-Sans", "Select a region, a window or a whole display,\nthen copy, save or share the result."},
      {"chi_sim", "Noto-Sans-CJK-SC", "选择一个区域，然后复制其中的文字。\n中文和英文都可以识别。"},
  };
  const std::string source = (root / "page.png").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "900x160", "xc:white", "-font", c.font, "-pointsize", "24",
                                  "-fill", "black", "-annotate", "+20+50", c.text, source}));
    auto grey = LeptonicaImageDecoder().decode(bytes_of("page.png"));
    ASSERT_TRUE(grey);
    screenshot::RgbImage colour = *grey;
    colour.rgb[1] = 254;  // the top left pixel's green
    auto from_grey = recognizer.recognize_scored(*grey, c.model);
    auto from_colour = recognizer.recognize_scored(colour, c.model);
    ASSERT_TRUE(from_grey);
    ASSERT_TRUE(from_colour);
    EXPECT_FALSE(from_grey->lines.empty());
    EXPECT_EQ(from_grey->lines, from_colour->lines);
    EXPECT_EQ(from_grey->mean_confidence, from_colour->mean_confidence);
  }
}

// The LSTM engine's start leaves out the legacy engine's ambiguity table,
// whose pairs a full Init adds to the character set ("rn", listed there as a
// misreading of "m"), and reads each page exactly as a full start does. The
// lean start comes first: the full one after it builds the table again.
TEST_F(RecognitionPageTest, AnLstmStartLeavesTheAmbiguitiesOutAndReadsAlike) {
  TesseractTextRecognizer recognizer;
  for (const char* model : {"eng", "chi_sim"})
    if (!recognizer.has_language(model)) GTEST_SKIP() << model << " is not installed";
  ASSERT_TRUE(lstm_init_skips_ambiguities());
  struct Case {
    const char* model;
    const char* font;
    const char* text;
  };
  const Case cases[] = {
      {"eng", "DejaVu-Sans", "Select a region, a window or a whole display,\nthen copy, save or share the modern result."},
      {"chi_sim", "Noto-Sans-CJK-SC", "选择一个区域，然后复制其中的文字。\n中文和英文都可以识别。"},
  };
  const std::string folder = tesseract_data_folder();
  const std::string source = (root / "page.png").string();
  struct Reading {
    std::string text;
    int confidence = 0;
  };
  const auto read = [&](tesseract::TessBaseAPI& api, PIX* page) {
    api.SetVariable("debug_file", "/dev/null");
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(page);
    const std::unique_ptr<char[]> text(api.GetUTF8Text());
    return Reading{text ? text.get() : "", api.MeanTextConf()};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "900x160", "xc:white", "-font", c.font, "-pointsize", "24",
                                  "-fill", "black", "-annotate", "+20+50", c.text, source}));
    const PixPtr page(pixRead(source.c_str()));
    ASSERT_TRUE(page);
    tesseract::TessBaseAPI lean;
    tesseract::TessBaseAPI full;
    ASSERT_EQ(init_lstm_only(lean, folder.c_str(), c.model), 0);
    ASSERT_EQ(full.Init(folder.c_str(), c.model, tesseract::OEM_LSTM_ONLY), 0);
    if (std::string_view(c.model) == "eng") {
      EXPECT_TRUE(full.IsValidCharacter("rn"));
      EXPECT_FALSE(lean.IsValidCharacter("rn"));
      EXPECT_TRUE(lean.IsValidCharacter("m"));
    }
    const Reading from_lean = read(lean, page.get());
    const Reading from_full = read(full, page.get());
    EXPECT_FALSE(from_lean.text.empty());
    EXPECT_EQ(from_lean.text, from_full.text);
    EXPECT_EQ(from_lean.confidence, from_full.confidence);
  }
}

// Pages whose language the request leaves open: plain English stands on the
// English model's reading, accented Latin text and CJK text are read by their
// script's models, and each keeps what only those models read.
TEST_F(RecognitionPageTest, OpenLanguageTextIsReadByTheModelsItNeeds) {
  TesseractTextRecognizer recognizer;
  for (const char* model : {"osd", "eng", "fra", "spa", "chi_sim", "chi_tra", "jpn"})
    if (!recognizer.has_language(model)) GTEST_SKIP() << model << " is not installed";
  struct Case {
    const char* name;
    const char* font;
    const char* size;
    const char* text;
    std::vector<std::string> expected;  // each somewhere in the answer
  };
  const Case cases[] = {
      {"English paragraph", "DejaVu-Sans", "28",
       "Velmora keeps every screenshot and recording on this computer.\n"
       "Select a region, a window or a whole display, then annotate,\n"
       "copy, save or share the result.",
       {"Velmora keeps every screenshot and recording on this computer.", "copy, save or share the result."}},
      {"French, its accents kept", "DejaVu-Sans", "28",
       "Sélectionnez une région, une fenêtre ou un écran entier, puis\n"
       "copiez ou partagez le résultat. Ça marche très bien.",
       {"Sélectionnez une région", "Ça marche très bien."}},
      {"Japanese", "Noto-Sans-CJK-JP", "16", "このコンピューターでスクリーンショットを撮ります。",
       {"スクリーンショット"}},
  };
  screenshot::OfflineTextRecognitionService service(std::make_shared<const LeptonicaImageDecoder>(),
                                                    std::make_shared<const TesseractTextRecognizer>(),
                                                    std::make_shared<const PangoSampleRenderer>());
  const std::string session = "4c9d2e1f-6a7b-4c8d-9e0f-1a2b3c4d5e6f";
  fs::create_directory(root / session);
  const std::string source = (root / session / "source.png").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(run_fixture_tool({kConvert, "-size", "1400x200", "xc:white", "-font", c.font, "-pointsize", c.size,
                                  "-fill", "black", "-annotate", "+20+50", c.text, source}));
    auto answer = service.recognize({.schema_version = 1, .session_id = session, .source_path = source});
    ASSERT_TRUE(answer);
    const std::string text = (*answer)["text"].get<std::string>();
    for (const std::string& part : c.expected) EXPECT_NE(text.find(part), std::string::npos) << text;
  }
}

TEST(PipedRun, BoundsTimeAndOutputAndMovesInputWhileReading) {
  using blocking::PipedRunError;
  // Larger than any pipe buffer both ways: a writer that did not read at the
  // same time would never finish.
  const std::string large(4 << 20, 'v');
  auto echoed = blocking::run_piped({"/bin/cat", {}}, large, std::chrono::seconds(60), large.size());
  ASSERT_TRUE(echoed);
  EXPECT_TRUE(echoed->exit.success());
  EXPECT_TRUE(echoed->output == large);

  auto too_large = blocking::run_piped({"/bin/cat", {}}, large, std::chrono::seconds(60), large.size() - 1);
  EXPECT_EQ(too_large, std::unexpected(PipedRunError::output_too_large));

  auto stuck = blocking::run_piped({"/bin/sleep", {"60"}}, "", std::chrono::milliseconds(200), 16);
  EXPECT_EQ(stuck, std::unexpected(PipedRunError::timed_out));

  // A child that keeps its output open after exiting is bounded too.
  auto lingering = blocking::run_piped({"/bin/sh", {"-c", "sleep 60 & exit 0"}}, "", std::chrono::milliseconds(300), 16);
  EXPECT_EQ(lingering, std::unexpected(PipedRunError::timed_out));

  auto refused = blocking::run_piped({"/bin/sh", {"-c", "echo partial; exit 3"}}, "", std::chrono::seconds(60), 64);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->exit.code, 3);
  EXPECT_EQ(refused->output, "partial\n");

  EXPECT_EQ(blocking::run_piped({"/nonexistent/program", {}}, "", std::chrono::seconds(5), 16),
            std::unexpected(PipedRunError::spawn_failed));
}

}  // namespace
}  // namespace velmora::native::linux_platform
