#pragma once
// The offline English recogniser: pocketsphinx with the en-US acoustic model,
// dictionary and language model of the pocketsphinx-en-us package.
//
// The decoder is made once (it loads the model) and serves the chunks one
// after another. A task feeds its samples in slices on its own thread, so a
// cancel takes effect within one slice; each stretch of speech ended by
// silence is a confirmed reading, the end of the audio the last one.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "media_exports/speech_recognizer.h"

struct ps_decoder_s;
struct cmd_ln_s;

namespace velmora::native::linux_platform {

class PocketsphinxRecognizer final : public media_exports::SpeechRecognizer {
 public:
  // `grammar`: a JSGF file the decoder follows in place of the language
  // model. Only tests set it, to hear exact sentences.
  explicit PocketsphinxRecognizer(const std::string& model_folder, std::optional<std::string> grammar = std::nullopt);
  ~PocketsphinxRecognizer() override;

  bool is_available() const override { return decoder_ != nullptr; }
  std::unique_ptr<media_exports::SpeechRecognitionTask> start(std::vector<std::int16_t> samples,
                                                              media_exports::SpeechReadingHandler handler) const override;

 private:
  struct ConfigFree {
    void operator()(cmd_ln_s* c) const;
  };
  struct DecoderFree {
    void operator()(ps_decoder_s* d) const;
  };

  std::unique_ptr<cmd_ln_s, ConfigFree> config_;
  std::unique_ptr<ps_decoder_s, DecoderFree> decoder_;
  // Held by a task's thread for its whole run: the decoder is not shared.
  std::shared_ptr<std::mutex> decoder_lock_ = std::make_shared<std::mutex>();
};

// The recognisers this helper has: en-US when its model is installed in
// `model_folder`; no other language has one.
media_exports::SpeechRecognizerFactory pocketsphinx_recognizers(std::string model_folder,
                                                                std::optional<std::string> grammar = std::nullopt);

}  // namespace velmora::native::linux_platform
