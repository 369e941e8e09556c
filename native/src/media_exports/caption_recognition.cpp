/*
 * Runs one recognition and turns its callbacks into a single blocking result. The handler merges
 * confirmed readings into a transcript and settles a shared Ending, while the calling thread waits
 * on that Ending, then cancels and releases the task before returning the outcome.
 */
#include "media_exports/caption_recognition.h"

#include <condition_variable>
#include <mutex>

namespace velmora::native::media_exports {

namespace {

using Words = std::optional<std::vector<CaptionCueDTO>>;

// The run's single ending: the first finish wins.
class Ending {
 public:
  void finish(Words words) {
    {
      const std::lock_guard guard(lock_);
      if (outcome_) return;
      outcome_ = std::move(words);
    }
    changed_.notify_all();
  }

  // The outcome once decided, or none at the deadline.
  std::optional<Words> wait(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    // The predicate is tested before sleeping, so a zero timeout simply reads an outcome already
    // decided.
    changed_.wait_for(guard, timeout, [&] { return outcome_.has_value(); });
    return outcome_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  // Outer none means undecided; an inner none means the run ended without usable words.
  std::optional<Words> outcome_;  // guarded by lock_
};

std::vector<CaptionCueDTO> batch_of(const SpeechReading& reading) {
  std::vector<CaptionCueDTO> batch;
  for (const SpeechSegment& s : reading.segments) {
    if (auto w = word_of(s)) batch.push_back(std::move(*w));
  }
  return batch;
}

}  // namespace

std::optional<std::vector<CaptionCueDTO>> recognize_chunk(std::vector<std::int16_t> samples,
                                                          const SpeechRecognizer& recognizer,
                                                          std::chrono::milliseconds timeout) {
  auto ending = std::make_shared<Ending>();
  auto transcript = std::make_shared<CaptionTranscript>();
  // Held weakly so that a callback arriving after the return finds no Ending to settle; the
  // transcript is kept alive by the handler itself.
  const std::weak_ptr<Ending> weak_ending = ending;
  auto handler = [weak_ending, transcript](std::expected<SpeechReading, SpeechRecognitionError> reading) {
    const std::shared_ptr<Ending> e = weak_ending.lock();
    if (!reading) {
      if (e) e->finish(std::nullopt);
      return;
    }
    // The last reading is confirmed by being last.
    const bool confirmed = reading->last || reading->confirmed;
    const std::vector<CaptionCueDTO> batch = confirmed ? batch_of(*reading) : std::vector<CaptionCueDTO>{};
    Words merged = transcript->merge(batch, confirmed);
    // A failed merge ends the run at once; other readings before the last only build the
    // transcript.
    if ((reading->last || !merged) && e) e->finish(std::move(merged));
  };
  std::unique_ptr<SpeechRecognitionTask> task = recognizer.start(std::move(samples), handler);
  if (!task) return std::nullopt;
  std::optional<Words> outcome = ending->wait(timeout);
  // Settles the run before cancelling, so readings delivered during cancellation change nothing.
  // If the handler settled it just after the wait gave up, that outcome stands, which is why the
  // result is read again below.
  if (!outcome) ending->finish(std::nullopt);
  task->cancel();
  task.reset();
  return ending->wait(std::chrono::milliseconds(0)).value_or(std::nullopt);
}

}  // namespace velmora::native::media_exports
