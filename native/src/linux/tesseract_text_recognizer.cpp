#include "linux/tesseract_text_recognizer.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "core/log.h"

namespace velmora::native::linux_platform {
namespace {

constexpr const char* kDebianDataFolder = "/usr/share/tesseract-ocr/5/tessdata";

struct TextDeleter {
  void operator()(char* text) const { delete[] text; }
};

std::unexpected<screenshot::TextRecognizerError> failed(const char* step) {
  core::log::line("text-recognition-failed", {{"step", step}});
  return std::unexpected(screenshot::TextRecognizerError::failed);
}

}  // namespace

std::string tesseract_data_folder() {
  const char* prefix = std::getenv("TESSDATA_PREFIX");
  return prefix && *prefix ? std::string(prefix) : std::string(kDebianDataFolder);
}

bool TesseractTextRecognizer::has_language(const std::string& language) const {
  struct stat st {};
  const std::string file = data_folder_ + "/" + language + ".traineddata";
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::expected<std::vector<std::string>, screenshot::TextRecognizerError> TesseractTextRecognizer::recognize_lines(
    const screenshot::RgbImage& image, const std::vector<std::string>& languages) const {
  if (languages.empty() || image.width == 0 || image.height == 0) return failed("input");
  std::string joined;
  for (const std::string& language : languages) joined += (joined.empty() ? "" : "+") + language;

  tesseract::TessBaseAPI api;
  if (api.Init(data_folder_.c_str(), joined.c_str(), tesseract::OEM_LSTM_ONLY) != 0) return failed("init");
  // Tesseract's progress notes ("Estimating resolution", "Empty page") are not
  // ours to print.
  api.SetVariable("debug_file", "/dev/null");
  api.SetPageSegMode(tesseract::PSM_AUTO);
  api.SetImage(image.rgb.data(), static_cast<int>(image.width), static_cast<int>(image.height), 3,
               static_cast<int>(image.width) * 3);
  if (api.Recognize(nullptr) != 0) return failed("recognize");

  std::vector<std::string> lines;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return lines;  // nothing was found on the page
  do {
    std::unique_ptr<char, TextDeleter> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
    if (text) lines.emplace_back(text.get());
  } while (it->Next(tesseract::RIL_TEXTLINE));
  return lines;
}

}  // namespace velmora::native::linux_platform
