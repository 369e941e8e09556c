#include "screenshot/offline_text_recognition_service.h"

#include "core/try.h"
#include "screenshot/recognition_image.h"

namespace velmora::native::screenshot {
namespace {

std::unexpected<cli::NativeFailure> failure(ImageRecognitionError error) {
  return std::unexpected(cli::NativeFailure{cli::UnexpectedError{
      error == ImageRecognitionError::invalidSource ? "text recognition source refused" : "text recognition failed"}});
}

}  // namespace

RecognitionResult<std::string> join_recognized_lines(const std::vector<std::string>& lines) {
  std::string text;
  std::size_t count = 0;
  for (const std::string& raw : lines) {
    std::string_view line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (++count > kMaxRecognizedLines) return std::unexpected(ImageRecognitionError::recognitionFailed);
    if (count > 1) text += '\n';
    text += line;
    if (text.size() > kMaxRecognizedTextBytes) return std::unexpected(ImageRecognitionError::recognitionFailed);
  }
  return text;
}

RecognitionResult<std::string> OfflineTextRecognitionService::recognize_text(
    const ImageRecognitionRequest& request) const {
  const RgbImage image = VELMORA_TRY(blocking::load_recognition_image(request, *decoder_));
  std::vector<std::string> languages;
  for (const RecognitionLanguage& language : kRecognitionLanguages)
    if (recognizer_->has_language(language.recognizer)) languages.emplace_back(language.recognizer);
  // Without any installed model there is nothing that could read the image.
  if (languages.empty()) return std::unexpected(ImageRecognitionError::recognitionFailed);
  auto lines = recognizer_->recognize_lines(image, languages);
  if (!lines) return std::unexpected(ImageRecognitionError::recognitionFailed);
  return join_recognized_lines(*lines);
}

cli::NativeResult<core::json::Json> OfflineTextRecognitionService::recognize(
    const ImageRecognitionRequest& request) const {
  auto text = recognize_text(request);
  if (!text) return failure(text.error());
  return core::json::Json{{"text", std::move(*text)}};
}

cli::NativeResult<models::OperationPayload> OfflineTextRecognitionService::warm() const {
  for (const RecognitionLanguage& language : kRecognitionLanguages) {
    if (!recognizer_->has_language(language.recognizer)) continue;
    std::optional<RgbImage> sample = renderer_->render(language.sample);
    if (!sample) return failure(ImageRecognitionError::recognitionFailed);
    if (!recognizer_->recognize_lines(*sample, {language.recognizer}))
      return failure(ImageRecognitionError::recognitionFailed);
  }
  return models::OperationPayload{.completed = true};
}

}  // namespace velmora::native::screenshot
