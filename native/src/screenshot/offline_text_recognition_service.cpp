/*
 * Reads the text of an image, trying the cheaper ways first. Unless an installed model was chosen
 * by language, the English model reads the image alone, and a confident plain reading ends the
 * work. Otherwise the choice or the detected script decides the models for one more reading. Both
 * ways end in join_recognized_lines, which applies the reply limits. Warming up uses the same
 * recogniser on rendered samples, one model at a time.
 */
#include "screenshot/offline_text_recognition_service.h"

#include "core/try.h"
#include "screenshot/recognition_image.h"

namespace velmora::native::screenshot {
namespace {

std::unexpected<protocol::NativeFailure> failure(ImageRecognitionError error) {
  return std::unexpected(protocol::NativeFailure{protocol::UnexpectedError{
      error == ImageRecognitionError::invalidSource ? "text recognition source refused" : "text recognition failed"}});
}

std::vector<std::string_view> script_models(std::string_view script) {
  if (script == "Latin") return {"eng", "fra", "spa"};
  if (script == "Han") return {"chi_sim", "chi_tra"};
  if (script == "Japanese" || script == "Hiragana" || script == "Katakana") return {"jpn"};
  // An unlisted script gives no models, which sends recognition_models on to its general list.
  return {};
}

}  // namespace

std::optional<std::string> chosen_model(std::string_view tag, const std::function<bool(const std::string&)>& installed) {
  // Tags are compared whole, so "en" finds a model but "en-US" does not.
  for (const RecognitionLanguage& language : kChosenLanguages)
    if (tag == language.tag && installed(language.recognizer)) return std::string(language.recognizer);
  return std::nullopt;
}

std::vector<std::string> recognition_models(const std::optional<std::string>& chosen,
                                            const std::optional<std::string>& script,
                                            const std::function<bool(const std::string&)>& installed) {
  // A chosen language whose model is not installed does not fail the request; the choice goes on
  // to the script as if none had been made.
  if (chosen)
    if (auto model = chosen_model(*chosen, installed)) return {*model};
  std::vector<std::string> models;
  if (script) {
    for (std::string_view model : script_models(*script))
      if (installed(std::string(model))) models.emplace_back(model);
    // Returns only when something was found: "Japanese" without the jpn model falls through to the
    // list below instead of giving nothing.
    if (!models.empty()) return models;
  }
  for (const RecognitionLanguage& language : kRecognitionLanguages)
    if (installed(language.recognizer)) models.emplace_back(language.recognizer);
  return models;
}

bool reads_as_plain_english(const ScoredLines& reading) {
  if (reading.mean_confidence < kPlainEnglishConfidence) return false;
  bool letters = false;
  for (const std::string& line : reading.lines)
    for (const char c : line) {
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
      // as ASCII.
      if (static_cast<unsigned char>(c) >= 0x80) return false;
      letters = letters || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
  // At least one letter is needed, so a reading such as "12:30" or an empty one does not stand,
  // however confident.
  return letters;
}

// Given "a\r\n", "\n" and "b", the result is "a\nb". Only lines with text left count towards the
// limit, and the line feeds between them count as bytes. No lines at all give an empty text, not
// an error.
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
  // All models at once read Latin text as CJK glyphs and the other way round:
  // the chosen language, or the models of the script the text is in.
  const auto installed = [this](const std::string& model) { return recognizer_->has_language(model); };
  // True only when the chosen language's model is installed; otherwise the English attempt and
  // script detection below still run.
  const bool chosen = request.language && chosen_model(*request.language, installed);
  // Most text on a screen is English, and the English model alone reads it in
  // a fraction of the time script detection and the script's models take.
  if (!chosen && installed("eng")) {
    auto english = recognizer_->recognize_scored(image, "eng");
    // A failed or doubtful English reading is not an error here; the image is then read again with
    // the models selected below.
    if (english && reads_as_plain_english(*english)) return join_recognized_lines(english->lines);
  }
  // Detection is skipped for a usable choice, because recognition_models returns that model before
  // it looks at the script.
  const std::optional<std::string> script = chosen ? std::nullopt : recognizer_->detect_script(image);
  std::vector<std::string> languages = recognition_models(request.language, script, installed);
  // Without any installed model there is nothing that could read the image.
  if (languages.empty()) return std::unexpected(ImageRecognitionError::recognitionFailed);
  auto lines = recognizer_->recognize_lines(image, languages);
  if (!lines) return std::unexpected(ImageRecognitionError::recognitionFailed);
  return join_recognized_lines(*lines);
}

protocol::NativeResult<core::json::Json> OfflineTextRecognitionService::recognize(
    const ImageRecognitionRequest& request) const {
  auto text = recognize_text(request);
  if (!text) return failure(text.error());
  return core::json::Json{{"text", std::move(*text)}};
}

protocol::NativeResult<models::OperationPayload> OfflineTextRecognitionService::warm() const {
  for (const RecognitionLanguage& language : kRecognitionLanguages) {
    // Models that are not installed are passed over, so warming up completes even when there are
    // none.
    if (!recognizer_->has_language(language.recognizer)) continue;
    std::optional<RgbImage> sample = renderer_->render(language.sample);
    if (!sample) return failure(ImageRecognitionError::recognitionFailed);
    // The recognised lines are not compared with the sample; only a reading that fails stops the
    // warm-up.
    if (!recognizer_->recognize_lines(*sample, {language.recognizer}))
      return failure(ImageRecognitionError::recognitionFailed);
  }
  return models::OperationPayload{.completed = true};
}

}  // namespace velmora::native::screenshot
