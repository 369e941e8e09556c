// The rules of the recognition and translation services over fake platform parts.
#include <gtest/gtest.h>

#include "screenshot/offline_qr_recognition_service.h"
#include "screenshot/offline_text_recognition_service.h"
#include "screenshot/offline_text_translation_service.h"

namespace velmora::native::screenshot {
namespace {

using core::json::Json;

// Joins `count` one-letter lines with line feeds and no trailing one. For 4,096 lines that is
// 8,191 bytes, far below the byte limit, so the row that uses it tests the line limit alone.
std::string repeated_lines(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += i ? "\na" : "a";
  return text;
}

TEST(RecognizedLines, JoinedWithinTheLimits) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::optional<std::string> text;
  };
  std::string chinese;  // 262,143 bytes, three a character
  for (int i = 0; i < 87'381; ++i) chinese += "字";
  // The byte rows sit on either side of 262,144. substr(3) drops one whole character and leaves
  // 262,140 bytes; a line feed and "abc" bring that to 262,144, which passes, while "abcd" makes
  // 262,145 and is refused. A line feed left out of the sum would let the last row through.
  const Case cases[] = {
      {"no lines", {}, ""},
      {"line ends dropped, empty lines skipped", {"Velmora\n", "\n", "", "OCR 123\n"}, "Velmora\nOCR 123"},
      {"4,096 lines", std::vector<std::string>(4'096, "a"), repeated_lines(4'096)},
      {"4,097 lines", std::vector<std::string>(4'097, "a"), std::nullopt},
      {"262,144 bytes, the line feed counted", {chinese.substr(3), "abc"}, chinese.substr(3) + "\nabc"},
      {"262,145 bytes", {chinese.substr(3), "abcd"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto joined = join_recognized_lines(c.lines);
    // An absent value means the lines were refused. That differs from an empty string, which is
    // the successful result for no lines.
    if (c.text) {
      ASSERT_TRUE(joined);
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of up to 262,144
      // bytes.
      EXPECT_TRUE(*joined == *c.text);
    } else {
      EXPECT_FALSE(joined);
    }
  }
}

TEST(PlainEnglishReading, StandsOnlyWhenSureAndAscii) {
  struct Case {
    const char* name;
    ScoredLines reading;
    bool stands;
  };
  // The threshold is inclusive: a score equal to kPlainEnglishConfidence stands and one point less
  // does not. The score does not settle it alone, since the reading must also hold some letters
  // and no byte outside ASCII. Two rows score 95 and still fail, one for having no lines and the
  // other for having just digits and marks. A score of 0 fails however English the text looks.
  const Case cases[] = {
      {"sure English", {{"Select a region.", "Copy it."}, 96}, true},
      {"at the threshold", {{"Select a region."}, kPlainEnglishConfidence}, true},
      {"just below it", {{"Select a region."}, kPlainEnglishConfidence - 1}, false},
      {"an accent wants the Latin models", {{"Ca marche trés bien."}, 93}, false},
      {"CJK guesses", {{"HE 2 Fil"}, 12}, false},
      {"no text at all", {{}, 95}, false},
      {"digits and marks only", {{"123 -- 456"}, 95}, false},
      {"a recogniser that cannot tell", {{"Select a region."}, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reads_as_plain_english(c.reading), c.stands);
  }
}

// Records what it was asked to read and reports success with no lines, so a test that uses it
// cannot depend on recognised text. The record is mutable because recognize_lines is const in the
// interface.
class FakeRecognizer final : public TextRecognizer {
 public:
  explicit FakeRecognizer(std::vector<std::string> installed) : installed_(std::move(installed)) {}
  bool has_language(const std::string& language) const override {
    return std::find(installed_.begin(), installed_.end(), language) != installed_.end();
  }
  std::expected<std::vector<std::string>, TextRecognizerError> recognize_lines(
      const RgbImage& image, const std::vector<std::string>& languages) const override {
    // The image's width and the languages are kept, not its pixels, which is enough to tell that
    // the rendered sample was the image passed on.
    runs.push_back({image.width, languages});
    return std::vector<std::string>{};
  }
  struct Run {
    std::uint32_t width;
    std::vector<std::string> languages;
    // The defaulted comparison lets EXPECT_EQ match whole vectors of runs, order included.
    bool operator==(const Run&) const = default;
  };
  mutable std::vector<Run> runs;

 private:
  std::vector<std::string> installed_;
};

// Stands in for drawing text: it notes the string and hands back a blank white image. The buffer
// must match the stated size at three bytes a pixel, 1024 × 256 × 3 = 786,432 bytes.
class FakeRenderer final : public SampleRenderer {
 public:
  std::optional<RgbImage> render(const std::string& text) const override {
    drawn.push_back(text);
    return RgbImage{.width = 1024, .height = 256, .rgb = std::vector<std::uint8_t>(1024 * 256 * 3, 255)};
  }
  mutable std::vector<std::string> drawn;
};

// Warming goes through the samples in a fixed order, simplified Chinese, traditional Chinese, then
// English, whatever order the models are listed in. The first row lists "eng" first and still
// expects it last. A sample whose model is missing is neither drawn nor recognised, and with no
// models at all warming still reports completion.
TEST(TextRecognitionWarm, RunsEachInstalledSampleWithItsOwnLanguage) {
  struct Case {
    const char* name;
    std::vector<std::string> installed;
    std::vector<std::string> drawn;
    std::vector<FakeRecognizer::Run> runs;
  };
  const Case cases[] = {
      {"all three",
       {"eng", "chi_tra", "chi_sim"},
       {"截图文字识别", "繁體中文辨識", "Velmora OCR 123"},
       {{1024, {"chi_sim"}}, {1024, {"chi_tra"}}, {1024, {"eng"}}}},
      {"traditional Chinese missing", {"eng", "chi_sim"}, {"截图文字识别", "Velmora OCR 123"},
       {{1024, {"chi_sim"}}, {1024, {"eng"}}}},
      {"none installed", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto recognizer = std::make_shared<FakeRecognizer>(c.installed);
    auto renderer = std::make_shared<FakeRenderer>();
    // The first part is null, so warm() has to do its work with the recogniser and renderer alone.
    OfflineTextRecognitionService service(nullptr, recognizer, renderer);
    auto warmed = service.warm();
    // Stops the case here on failure, because the next line dereferences the result.
    ASSERT_TRUE(warmed);
    EXPECT_TRUE(warmed->completed);
    EXPECT_EQ(renderer->drawn, c.drawn);
    EXPECT_EQ(recognizer->runs, c.runs);
  }
}

// Three rules are tried in turn. A chosen language whose model is installed is used alone;
// otherwise the script picks a group of models, filtered to those installed; if that leaves
// nothing, a general fallback applies. An unknown tag such as "de" and a known but uninstalled one
// such as "fr" both drop through to the script.
TEST(TextRecognitionModels, ChosenLanguageElseTheScriptsModelsElseAllInstalled) {
  struct Case {
    const char* name;
    std::optional<std::string> chosen;
    std::optional<std::string> script;
    std::vector<std::string> installed;
    std::vector<std::string> models;
  };
  const std::vector<std::string> all = {"eng", "fra", "spa", "jpn", "chi_sim", "chi_tra"};
  // Results follow the order of the rule's own list, not that of installation: {"chi_sim", "spa",
  // "eng"} under Latin gives {"eng", "spa"}. The fallback is chi_sim, chi_tra, eng, filtered the
  // same way, so with everything installed an unknown script still leaves out French, Spanish and
  // Japanese.
  const Case cases[] = {
      {"chosen English alone, whatever the script", "en", "Han", all, {"eng"}},
      {"chosen traditional Chinese", "zh-Hant", std::nullopt, all, {"chi_tra"}},
      {"chosen but not installed: the script decides", "fr", "Latin", {"eng", "chi_sim"}, {"eng"}},
      {"unknown tag: the script decides", "de", "Han", all, {"chi_sim", "chi_tra"}},
      {"Latin: no CJK model", std::nullopt, "Latin", all, {"eng", "fra", "spa"}},
      {"Latin with Spanish missing", std::nullopt, "Latin", {"chi_sim", "spa", "eng"}, {"eng", "spa"}},
      {"Han: no Latin model", std::nullopt, "Han", all, {"chi_sim", "chi_tra"}},
      {"Katakana reads as Japanese", std::nullopt, "Katakana", all, {"jpn"}},
      {"script without a model installed", std::nullopt, "Japanese", {"eng", "chi_sim"}, {"chi_sim", "eng"}},
      {"script unknown", std::nullopt, std::nullopt, all, {"chi_sim", "chi_tra", "eng"}},
      {"nothing installed", "en", "Latin", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Holds the current case by reference, so it must not be kept beyond this pass of the loop.
    const auto installed = [&c](const std::string& model) {
      return std::find(c.installed.begin(), c.installed.end(), model) != c.installed.end();
    };
    EXPECT_EQ(recognition_models(c.chosen, c.script, installed), c.models);
  }
}

// Builds a symbol from its text, left edge and vertical middle. Larger mid_y values are higher up,
// as the row with 0.8 placed before 0.2 shows.
QrSymbol code(std::string payload, double min_x, double mid_y) { return QrSymbol{std::move(payload), min_x, mid_y}; }

// Codes are sorted by horizontal band from the top, then by left edge inside a band. The bands are
// fixed stripes, not a distance between codes: 0.52 and 0.51 share one, so the left code comes
// first, while 0.651 and 0.649 are closer together yet fall on either side of a border. The sort
// must be stable, because two codes with equal band and edge keep the order in which they were
// found.
TEST(QrReadingOrder, BandsTopDownThenLeftToRight) {
  struct Case {
    const char* name;
    std::vector<QrSymbol> found;
    std::vector<std::string> values;
  };
  std::vector<QrSymbol> nine;
  // Lays nine codes on a three by three grid numbered in reading order. Code 5, for example, has
  // column 5 % 3 = 2 and row 5 / 3 = 1, which puts it at x 0.6 and y 0.6. Code 8 comes last, so it
  // is the one cut by the limit of eight.
  for (int i = 0; i < 9; ++i) nine.push_back(code("code " + std::to_string(i), (i % 3) * 0.3, 0.9 - (i / 3) * 0.3));
  std::vector<QrSymbol> nine_reversed(nine.rbegin(), nine.rend());
  // Three unusable payloads, one empty, one a byte over 2,048 and one that is not valid UTF-8, sit
  // above the grid and so sort first. A second "code 0" follows them. If either the skipped codes
  // or the repeated text took up a place, "code 7" would fall off the end of the expected eight.
  std::vector<QrSymbol> skipped_then_eight = {code("", 0, 0.99), code(std::string(2'049, 'x'), 0.1, 0.99),
                                              code("\xff\xfe", 0.2, 0.99), code("code 0", 0.3, 0.99)};
  skipped_then_eight.insert(skipped_then_eight.end(), nine.begin(), nine.end());
  const Case cases[] = {
      {"same band: left first although the right is higher", {code("right", 0.6, 0.52), code("left", 0.1, 0.51)},
       {"left", "right"}},
      {"different bands: higher first whatever the side", {code("low left", 0.0, 0.2), code("high right", 0.9, 0.8)},
       {"high right", "low left"}},
      {"either side of a band border", {code("below", 0.0, 0.649), code("above", 0.9, 0.651)}, {"above", "below"}},
      {"equal band and edge keep the detector's order", {code("first", 0.5, 0.5), code("second", 0.5, 0.5)},
       {"first", "second"}},
      {"one value for the same text thrice", {code("same", 0.7, 0.5), code("same", 0.1, 0.9), code("same", 0, 0.1)},
       {"same"}},
      {"nine distinct: the first eight",
       nine_reversed,
       {"code 0", "code 1", "code 2", "code 3", "code 4", "code 5", "code 6", "code 7"}},
      {"skipped codes do not count towards eight",
       skipped_then_eight,
       {"code 0", "code 1", "code 2", "code 3", "code 4", "code 5", "code 6", "code 7"}},
      {"2,048 bytes kept", {code(std::string(2'048, 'y'), 0, 0.5)}, {std::string(2'048, 'y')}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qr_values_in_reading_order(c.found), c.values);
  }
}

// Answers with a fixed prefix and the input text, and notes the mode it was run with. An empty
// `ran` afterwards proves that translate() was not reached.
class FakeEngine final : public TranslationEngine {
 public:
  bool present() const override { return present_; }
  std::set<std::string> installed_modes() const override { return modes_; }
  std::expected<std::string, TranslationEngineError> translate(const std::string& mode, const std::string& text,
                                                               std::size_t limit) const override {
    // Set before the answer is checked, so a run that ends in failure is recorded too.
    ran = mode;
    if (answer_.empty() || answer_.size() > limit) return std::unexpected(TranslationEngineError::failed);
    return answer_ + ":" + text;
  }
  bool present_ = true;
  std::set<std::string> modes_ = {"eng-spa", "spa-eng"};
  std::string answer_ = "es";
  mutable std::string ran;
};

// Gives the same tag whatever the text; an absent tag plays the part of a text whose language
// cannot be told.
class FakeDetector final : public LanguageDetector {
 public:
  explicit FakeDetector(std::optional<std::string> tag) : tag_(std::move(tag)) {}
  std::optional<std::string> detect(const std::string&) const override { return tag_; }

 private:
  std::optional<std::string> tag_;
};

// Several rows break more than one rule, and the status they expect fixes the order of the checks.
// English to English with no engine reports unsupportedSystem rather than sameLanguage, so the
// engine's presence is checked before the languages are compared.
TEST(OfflineTranslation, FirstRuleThatAppliesDecides) {
  struct Case {
    const char* name;
    TranslationRequest request;
    bool engine_present;
    std::optional<std::string> detected;
    Json payload;
    std::string mode_run;
  };
  auto req = [](std::string source, std::string target, std::string text = "Hello") {
    return TranslationRequest{.schema_version = 1, .text = std::move(text), .source_language = std::move(source),
                              .target_language = std::move(target)};
  };
  // "es:Hello" is the fake engine's answer "es", a colon and the request's text, which shows that
  // the text arrived unchanged.
  const Json translated = {{"status", "translated"}, {"text", "es:Hello"}};
  auto status = [](const char* word) { return Json{{"status", word}}; };
  // A pair the service does not know gives unsupportedLanguage, while a known one whose mode is
  // absent from the engine gives languageRequired: French to English against French to Spanish. A
  // detected "zh" counts as simplified Chinese, but "zh-Hant" does not. In the "installed pair"
  // row the detector says "de", which must be ignored because the request names its source. The
  // blank text includes U+3000 and U+2028, which a check for ASCII spaces alone would miss.
  const Case cases[] = {
      {"refused request", req("en", "auto"), true, "en", status("failed"), ""},
      {"blank in Unicode terms", req("en", "es", "\u3000\u2028 \t"), true, "en", status("failed"), ""},
      {"no translation facility", req("en", "en"), false, "en", status("unsupportedSystem"), ""},
      {"nothing detected", req("auto", "es"), true, std::nullopt, status("unsupportedLanguage"), ""},
      {"same code", req("en", "en"), true, "en", status("sameLanguage"), ""},
      {"detected as the target", req("auto", "en"), true, "en", status("sameLanguage"), ""},
      {"simplified Chinese detected for a simplified target", req("auto", "zh-Hans"), true, "zh",
       status("sameLanguage"), ""},
      {"traditional Chinese is not the simplified target", req("auto", "zh-Hans"), true, "zh-Hant",
       status("unsupportedLanguage"), ""},
      {"detected outside the five", req("auto", "es"), true, "de", status("unsupportedLanguage"), ""},
      {"a pair Debian does not have", req("en", "ja"), true, "en", status("unsupportedLanguage"), ""},
      {"English and French", req("fr", "en"), true, "fr", status("unsupportedLanguage"), ""},
      {"a known pair not installed", req("fr", "es"), true, "fr", status("languageRequired"), ""},
      {"installed pair", req("en", "es"), true, "de", translated, "eng-spa"},
      {"installed pair, detected", req("auto", "en"), true, "es", Json{{"status", "translated"}, {"text", "es:Hello"}},
       "spa-eng"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case keeps `ran` from carrying over. The test holds its own pointer so
    // that it can read the mode after the service has run.
    auto engine = std::make_shared<FakeEngine>();
    engine->present_ = c.engine_present;
    OfflineTextTranslationService service(engine, std::make_shared<FakeDetector>(c.detected));
    auto payload = service.translate(c.request);
    // Refusals and failures come back as a payload with a status, so even those rows must yield a
    // value here.
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload, c.payload);
    EXPECT_EQ(engine->ran, c.mode_run);
  }
}

TEST(OfflineTranslation, AFailedRunCarriesNoText) {
  auto engine = std::make_shared<FakeEngine>();
  // An empty answer makes the fake return an error. English to Spanish is an installed pair, so
  // the request gets past the earlier rules and fails in the engine itself.
  engine->answer_ = "";
  OfflineTextTranslationService service(engine, std::make_shared<FakeDetector>("en"));
  auto payload = service.translate(TranslationRequest{1, "Hello", "en", "es"});
  ASSERT_TRUE(payload);
  // The whole payload is compared, so a leftover "text" key would fail the test.
  EXPECT_EQ(*payload, (Json{{"status", "failed"}}));
}

}  // namespace
}  // namespace velmora::native::screenshot
