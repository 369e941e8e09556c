#pragma once
// Text recognition over the platform recogniser: the language choice, the
// joining of lines and the reply limits.
//
// The language: the one the user chose; else the English model alone, whose
// reading stands when it is all ASCII letters at a mean confidence of 80 or
// more (reads_as_plain_english); else the models of the script Tesseract's OSD
// finds (with too little text, the surest of one model per script); every
// installed model only when it finds none, since all models at once read
// Latin text as CJK glyphs.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screenshot/image_decoder.h"
#include "screenshot/recognition_source.h"
#include "screenshot/text_recognition_service.h"
#include "screenshot/text_recognizer.h"

namespace velmora::native::screenshot {

inline constexpr std::size_t kMaxRecognizedLines = 4'096;
inline constexpr std::size_t kMaxRecognizedTextBytes = 262'144;

struct RecognitionLanguage {
  const char* tag;         // the language as the application names it
  const char* recognizer;  // the model that reads it
  const char* sample;      // the warm-up text
};

// In order of preference.
inline constexpr RecognitionLanguage kRecognitionLanguages[] = {
    {"zh-Hans", "chi_sim", "截图文字识别"},
    {"zh-Hant", "chi_tra", "繁體中文辨識"},
    {"en-US", "eng", "Velmora OCR 123"},
};

// The models that read a language the user chose, by its tag.
inline constexpr RecognitionLanguage kChosenLanguages[] = {
    {"en", "eng", ""},      {"fr", "fra", ""},          {"es", "spa", ""},
    {"ja", "jpn", ""},      {"zh-Hans", "chi_sim", ""}, {"zh-Hant", "chi_tra", ""},
};

// The installed model of a chosen language's tag, if any.
std::optional<std::string> chosen_model(std::string_view tag, const std::function<bool(const std::string&)>& installed);

// The models to read the image with, installed ones only, in order of
// preference: the chosen language's model alone when it is installed; else
// the models of the detected script (Latin: English, French, Spanish; Han:
// both Chinese; Japanese, Hiragana, Katakana: Japanese); else, when the
// script is unknown or none of its models is installed, every installed
// model of the warm-up list.
std::vector<std::string> recognition_models(const std::optional<std::string>& chosen,
                                            const std::optional<std::string>& script,
                                            const std::function<bool(const std::string&)>& installed);

// Whether a reading by the English model alone can stand as the answer:
// some text, every character ASCII (an accent or another script wants that
// script's own models) and a mean confidence of at least 80. The English
// model reads CJK text as scattered Latin guesses far below that.
inline constexpr int kPlainEnglishConfidence = 80;
bool reads_as_plain_english(const ScoredLines& reading);

// The lines as one text: a line feed between lines, the recogniser's line ends
// dropped, empty lines left out. Fails past 4,096 lines or 262,144 bytes, as
// the text is never returned cut.
RecognitionResult<std::string> join_recognized_lines(const std::vector<std::string>& lines);

class OfflineTextRecognitionService final : public TextRecognitionService {
 public:
  OfflineTextRecognitionService(std::shared_ptr<const ImageDecoder> decoder,
                                std::shared_ptr<const TextRecognizer> recognizer,
                                std::shared_ptr<const SampleRenderer> renderer)
      : decoder_(std::move(decoder)), recognizer_(std::move(recognizer)), renderer_(std::move(renderer)) {}

  cli::NativeResult<core::json::Json> recognize(const ImageRecognitionRequest& request) const override;
  // Reads each installed language's sample with that language alone, so that
  // each model is loaded and cached once before the user asks for text.
  cli::NativeResult<models::OperationPayload> warm() const override;

 private:
  RecognitionResult<std::string> recognize_text(const ImageRecognitionRequest& request) const;

  std::shared_ptr<const ImageDecoder> decoder_;
  std::shared_ptr<const TextRecognizer> recognizer_;
  std::shared_ptr<const SampleRenderer> renderer_;
};

}  // namespace velmora::native::screenshot
