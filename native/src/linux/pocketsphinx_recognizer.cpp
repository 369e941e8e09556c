/*
 * Turns 16-bit samples into timed words with one pocketsphinx decoder. start() makes a task whose
 * thread holds the shared lock for its whole run, so tasks of one recogniser queue up instead of
 * mixing their audio. The thread feeds the decoder slice by slice, closes an utterance when speech
 * falls silent and hands its words to the handler. Tasks share ownership of the lock but hold the
 * decoder by plain pointer, so the recogniser must outlive them.
 */
#include "linux/pocketsphinx_recognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <atomic>
#include <span>
#include <thread>

#include "core/log.h"
#include "platform/speech_model_probe.h"

namespace velmora::native::linux_platform {

using media_exports::SpeechReading;
using media_exports::SpeechReadingHandler;
using media_exports::SpeechRecognitionError;
using media_exports::SpeechSegment;

namespace {

// 100 ms of audio: a cancel waits at most for one slice.
constexpr std::size_t kSliceSamples = 1600;

// Silence, breath, noise and sentence marks are no words of the caption.
bool is_filler(std::string_view word) {
  // The empty test comes first because front() on an empty view is undefined. "<sil>" and "</s>"
  // fall to the second test, "[NOISE]" to the third.
  return word.empty() || word.front() == '<' || word.front() == '[' || word.starts_with("++");
}

// "the(2)" is the dictionary's second pronunciation of "the".
std::string spelling(std::string_view word) {
  if (word.ends_with(')')) {
    // The last bracket counts, and one at position 0 is left alone, so "(2)" stays whole instead
    // of becoming empty.
    const std::size_t open = word.rfind('(');
    if (open != std::string_view::npos && open > 0) word = word.substr(0, open);
  }
  return std::string(word);
}

std::vector<SpeechSegment> segments_of(ps_decoder_t* decoder, double frame_rate) {
  std::vector<SpeechSegment> out;
  // ps_seg_next frees the iterator when it runs out, so the loop must go to its end; leaving early
  // would need ps_seg_free.
  for (ps_seg_t* seg = ps_seg_iter(decoder); seg != nullptr; seg = ps_seg_next(seg)) {
    const char* word = ps_seg_word(seg);
    if (word == nullptr || is_filler(word)) continue;
    int first = 0;
    int last = 0;
    ps_seg_frames(seg, &first, &last);
    // `last` is inclusive, hence the 1: at 100 frames a second, frames 50 to 79 start at 0.5 s and
    // last 0.3 s.
    out.push_back(SpeechSegment{first / frame_rate, (last - first + 1) / frame_rate, spelling(word)});
  }
  return out;
}

class PocketsphinxTask final : public media_exports::SpeechRecognitionTask {
 public:
  PocketsphinxTask(ps_decoder_t* decoder, double frame_rate, std::shared_ptr<std::mutex> decoder_lock,
                   std::vector<std::int16_t> samples, SpeechReadingHandler handler)
      : worker_([this, decoder, frame_rate, decoder_lock, samples = std::move(samples),
                 handler = std::move(handler)] {
          // A cancel does not cut this wait short: a task cancelled in the queue still waits for
          // its turn, then stops at its first slice.
          const std::lock_guard guard(*decoder_lock);
          decode(decoder, frame_rate, samples, handler);
        }) {}

  // Joins the worker, so the handler, which runs on that thread, must not destroy its own task.
  // With another task decoding, this also waits for that one to release the lock.
  ~PocketsphinxTask() override {
    cancel();
    worker_.join();
  }

  void cancel() override { cancelled_.store(true); }

 private:
  // A run ends with one last call of the handler, either an error or the reading whose first flag
  // is true. A cancel seen between slices ends it without a call.
  void decode(ps_decoder_t* decoder, double frame_rate, std::span<const std::int16_t> samples,
              const SpeechReadingHandler& handler) {
    if (ps_start_stream(decoder) < 0 || ps_start_utt(decoder) < 0) {
      handler(std::unexpected(SpeechRecognitionError::failed));
      return;
    }
    bool in_utterance = false;
    for (std::size_t at = 0; at < samples.size(); at += kSliceSamples) {
      if (cancelled_.load()) {
        // Closed even though its words are dropped, since the next task starts an utterance on the
        // same decoder.
        ps_end_utt(decoder);
        return;
      }
      // The last slice may be shorter: 4000 samples go in as 1600, 1600 and 800.
      const std::size_t n = std::min(kSliceSamples, samples.size() - at);
      if (ps_process_raw(decoder, samples.data() + at, n, FALSE, FALSE) < 0) {
        ps_end_utt(decoder);
        handler(std::unexpected(SpeechRecognitionError::failed));
        return;
      }
      const bool speech = ps_get_in_speech(decoder) != 0;
      if (speech) in_utterance = true;
      // Silence before the first word ends nothing; speech must have been seen since the utterance
      // began.
      if (!speech && in_utterance) {
        // Times stay stream-wide across utterances: the stream began with the
        // chunk. The segments are read before the next utterance resets them.
        if (ps_end_utt(decoder) < 0) {
          handler(std::unexpected(SpeechRecognitionError::failed));
          return;
        }
        SpeechReading reading{false, true, segments_of(decoder, frame_rate)};
        if (ps_start_utt(decoder) < 0) {
          handler(std::unexpected(SpeechRecognitionError::failed));
          return;
        }
        in_utterance = false;
        handler(std::move(reading));
      }
    }
    if (ps_end_utt(decoder) < 0) {
      handler(std::unexpected(SpeechRecognitionError::failed));
      return;
    }
    // Speech that ran up to the end of the audio is read here. After trailing silence its words
    // have already been handed over, so the list is empty.
    handler(SpeechReading{true, true, in_utterance ? segments_of(decoder, frame_rate) : std::vector<SpeechSegment>{}});
  }

  std::atomic<bool> cancelled_{false};
  std::thread worker_;  // last member: it starts once the rest exists
};

}  // namespace

void PocketsphinxRecognizer::ConfigFree::operator()(cmd_ln_s* c) const { cmd_ln_free_r(c); }
void PocketsphinxRecognizer::DecoderFree::operator()(ps_decoder_s* d) const { ps_free(d); }

PocketsphinxRecognizer::PocketsphinxRecognizer(const std::string& model_folder, std::optional<std::string> grammar) {
  // The library's own chatter would reach the helper's standard error.
  err_set_logfp(nullptr);
  const std::string hmm = model_folder + "/en-us";
  const std::string dict = model_folder + "/cmudict-en-us.dict";
  const std::string lm = model_folder + "/en-us.lm.bin";
  // The list is read as name and value pairs up to the closing null. A grammar takes the place of
  // the language model, so one of -jsgf and -lm is passed.
  cmd_ln_t* config =
      grammar ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dict.c_str(), "-jsgf",
                            grammar->c_str(), "-logfn", "/dev/null", nullptr)
              : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dict.c_str(), "-lm", lm.c_str(),
                            "-logfn", "/dev/null", nullptr);
  if (config == nullptr) {
    core::log::line("speech-model-config-failed");
    return;
  }
  config_.reset(config);
  decoder_.reset(ps_init(config));
  if (!decoder_) core::log::line("speech-model-load-failed");
}

PocketsphinxRecognizer::~PocketsphinxRecognizer() = default;

std::unique_ptr<media_exports::SpeechRecognitionTask> PocketsphinxRecognizer::start(
    std::vector<std::int16_t> samples, SpeechReadingHandler handler) const {
  if (!decoder_) return nullptr;
  const double frame_rate = cmd_ln_int32_r(config_.get(), "-frate");
  // Segment times are divided by this rate, so a value of zero or less gives way to 100.
  return std::make_unique<PocketsphinxTask>(decoder_.get(), frame_rate > 0 ? frame_rate : 100.0, decoder_lock_,
                                            std::move(samples), std::move(handler));
}

// The returned factory owns copies of both strings. The language must match exactly, so "en" and
// "en-GB" get null. Each successful call loads a model of its own, and if that load fails the
// recogniser still comes back, with is_available() false.
media_exports::SpeechRecognizerFactory pocketsphinx_recognizers(std::string model_folder,
                                                                std::optional<std::string> grammar) {
  return [model_folder = std::move(model_folder),
          grammar = std::move(grammar)](const std::string& language) -> std::shared_ptr<const media_exports::SpeechRecognizer> {
    if (language != "en-US") return nullptr;
    if (platform::speech_status(model_folder) != models::PermissionStatus::granted) return nullptr;
    return std::make_shared<const PocketsphinxRecognizer>(model_folder, grammar);
  };
}

}  // namespace velmora::native::linux_platform
