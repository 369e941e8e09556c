/*
 * Reads the lines of text in an RGB picture with Tesseract, and can also name the script the
 * picture is written in. Both line-reading methods go through read_page, which sets up a fresh
 * engine for each call in a fixed order: init, page mode, image, recognition, then a walk over the
 * results. Script detection asks the "osd" model first and otherwise lets one model per script
 * read the picture. The data folder is the only state kept between calls.
 */
#include "linux/tesseract_text_recognizer.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "core/log.h"
#include "linux/tesseract_lstm_init.h"

namespace velmora::native::linux_platform {
namespace {

constexpr const char* kDebianDataFolder = "/usr/share/tesseract-ocr/5/tessdata";

// GetUTF8Text hands over an array made with new[], which a default unique_ptr<char> would free
// with plain delete.
struct TextDeleter {
  void operator()(char* text) const { delete[] text; }
};

std::unexpected<screenshot::TextRecognizerError> failed(const char* step) {
  core::log::line("text-recognition-failed", {{"step", step}});
  return std::unexpected(screenshot::TextRecognizerError::failed);
}

// The image as Tesseract takes it. A grey picture (most screenshots of text
// on a plain ground) goes in as one channel: Tesseract reads the same
// thresholds and grey values from it that it derives from three equal
// channels, without a 32-bit copy, a colour-to-grey pass and three histograms.
class TesseractInput {
 public:
  // The first pixel whose channels differ ends the scan and leaves grey_ empty, which set_on takes
  // to mean colour: (7,7,7), (7,7,9) stops at i = 1. The buffer is allocated only after the whole
  // scan has passed.
  explicit TesseractInput(const screenshot::RgbImage& image) : image_(image) {
    const std::size_t pixels = std::size_t{image.width} * image.height;
    const std::uint8_t* rgb = image.rgb.data();
    for (std::size_t i = 0; i < pixels; ++i)
      if (rgb[3 * i] != rgb[3 * i + 1] || rgb[3 * i] != rgb[3 * i + 2]) return;
    grey_.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) grey_[i] = rgb[3 * i];
  }

  // The last two arguments are bytes per pixel and bytes per row, with no padding between rows: a
  // picture 640 wide gives 640 bytes a row in grey and 1920 in colour.
  void set_on(tesseract::TessBaseAPI& api) const {
    const int width = static_cast<int>(image_.width);
    const int height = static_cast<int>(image_.height);
    if (!grey_.empty())
      api.SetImage(grey_.data(), width, height, 1, width);
    else
      api.SetImage(image_.rgb.data(), width, height, 3, width * 3);
  }

 private:
  // A reference, so the picture must outlive this object.
  const screenshot::RgbImage& image_;
  std::vector<std::uint8_t> grey_;
};

}  // namespace

std::string tesseract_data_folder() {
  const char* prefix = std::getenv("TESSDATA_PREFIX");
  // A variable that is set but empty counts as unset.
  return prefix && *prefix ? std::string(prefix) : std::string(kDebianDataFolder);
}

bool TesseractTextRecognizer::has_language(const std::string& language) const {
  struct stat st {};
  const std::string file = data_folder_ + "/" + language + ".traineddata";
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

std::expected<screenshot::ScoredLines, screenshot::TextRecognizerError> read_page(
    const std::string& data_folder, const screenshot::RgbImage& image, const std::vector<std::string>& languages) {
  if (languages.empty() || image.width == 0 || image.height == 0) return failed("input");
  std::string joined;
  // Tesseract takes several languages as one string: {"eng", "deu"} becomes "eng+deu".
  for (const std::string& language : languages) joined += (joined.empty() ? "" : "+") + language;

  tesseract::TessBaseAPI api;
  if (init_lstm_only(api, data_folder.c_str(), joined.c_str()) != 0) return failed("init");
  // Tesseract's progress notes ("Estimating resolution", "Empty page") are not
  // ours to print.
  api.SetVariable("debug_file", "/dev/null");
  api.SetPageSegMode(tesseract::PSM_AUTO);
  // The temporary and its grey buffer are gone after this statement, before Recognize runs;
  // SetImage has taken its own copy by then.
  TesseractInput(image).set_on(api);
  if (api.Recognize(nullptr) != 0) return failed("recognize");

  screenshot::ScoredLines read;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return read;  // nothing was found on the page
  // The iterator already stands on the first line, so the text is taken before Next moves on.
  do {
    std::unique_ptr<char, TextDeleter> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
    if (text) read.lines.emplace_back(text.get());
  } while (it->Next(tesseract::RIL_TEXTLINE));
  read.mean_confidence = api.MeanTextConf();
  return read;
}

}  // namespace

std::expected<std::vector<std::string>, screenshot::TextRecognizerError> TesseractTextRecognizer::recognize_lines(
    const screenshot::RgbImage& image, const std::vector<std::string>& languages) const {
  auto read = read_page(data_folder_, image, languages);
  if (!read) return std::unexpected(read.error());
  return std::move(read->lines);
}

std::expected<screenshot::ScoredLines, screenshot::TextRecognizerError> TesseractTextRecognizer::recognize_scored(
    const screenshot::RgbImage& image, const std::string& language) const {
  return read_page(data_folder_, image, {language});
}

std::optional<std::string> TesseractTextRecognizer::detect_script(const screenshot::RgbImage& image) const {
  if (image.width == 0 || image.height == 0) return std::nullopt;
  // Built once, so the grey scan is not repeated for each engine that reads the picture below.
  const TesseractInput input(image);
  const auto set_image = [&input](tesseract::TessBaseAPI& api) {
    api.SetVariable("debug_file", "/dev/null");
    input.set_on(api);
  };
  if (has_language("osd")) {
    tesseract::TessBaseAPI api;
    // Script detection needs the legacy engine, hence the plain Init here and not init_lstm_only.
    if (api.Init(data_folder_.c_str(), "osd", tesseract::OEM_TESSERACT_ONLY) == 0) {
      api.SetPageSegMode(tesseract::PSM_OSD_ONLY);
      set_image(api);
      int degrees = 0;
      float orientation_confidence = 0;
      const char* script = nullptr;
      float script_confidence = 0;
      // Below 1 the detector is guessing: too little text, or mixed scripts.
      if (api.DetectOrientationScript(&degrees, &orientation_confidence, &script, &script_confidence) && script &&
          script_confidence >= 1.0f)
        return std::string(script);
    }
  }
  // Each script's first model reads the image; the surest reading names it.
  static constexpr std::pair<const char*, const char*> kCandidates[] = {
      {"Latin", "eng"}, {"Han", "chi_sim"}, {"Japanese", "jpn"}};
  std::optional<std::string> best;
  int best_confidence = -1;
  for (const auto& [script, model] : kCandidates) {
    // A model that is missing or fails only takes its own script out of the contest.
    if (!has_language(model)) continue;
    tesseract::TessBaseAPI api;
    if (init_lstm_only(api, data_folder_.c_str(), model) != 0) continue;
    api.SetPageSegMode(tesseract::PSM_AUTO);
    set_image(api);
    if (api.Recognize(nullptr) != 0) continue;
    const int confidence = api.MeanTextConf();
    // Strictly greater, so on a tie the earlier candidate stays: Latin 80 and Han 80 give Latin.
    if (confidence > best_confidence) {
      best_confidence = confidence;
      best = script;
    }
  }
  // A best confidence of 0 is stored above but still counts as no answer.
  return best_confidence > 0 ? best : std::nullopt;
}

}  // namespace velmora::native::linux_platform
