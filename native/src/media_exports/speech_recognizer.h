#pragma once
// An offline speech recogniser for one language, as caption transcription
// sees it. A task hears one chunk of 16 kHz mono 16-bit audio on a thread of
// its own and reports readings as it goes; the handler may be called on that
// thread, so it must only touch state under its own lock.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media_exports/caption_transcript.h"

namespace velmora::native::media_exports {

// One reading of the audio heard so far. `confirmed` readings will not be
// read again differently; the `last` one ends the task.
struct SpeechReading {
  bool last = false;
  bool confirmed = false;
  std::vector<SpeechSegment> segments;
};

enum class SpeechRecognitionError { failed };

using SpeechReadingHandler = std::function<void(std::expected<SpeechReading, SpeechRecognitionError>)>;

class SpeechRecognitionTask {
 public:
  // Stops the work (if still running) and waits for its thread: once the task
  // is gone the handler is never called again.
  virtual ~SpeechRecognitionTask() = default;
  // Asks the work to stop soon; the handler may still be called meanwhile.
  virtual void cancel() = 0;
};

class SpeechRecognizer {
 public:
  virtual ~SpeechRecognizer() = default;
  // Whether the recogniser can work at all (its model loaded).
  virtual bool is_available() const = 0;
  // One task at a time: a task is destroyed before the next is started.
  virtual std::unique_ptr<SpeechRecognitionTask> start(std::vector<std::int16_t> samples,
                                                       SpeechReadingHandler handler) const = 0;
};

// The recogniser for a language word, or none when no model serves it.
using SpeechRecognizerFactory = std::function<std::shared_ptr<const SpeechRecognizer>(const std::string& language)>;

}  // namespace velmora::native::media_exports
