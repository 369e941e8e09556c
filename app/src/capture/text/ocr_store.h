#pragma once
// Recognised text of captures and the one running translation. Text lives only
// here, in memory, and goes when its screenshot session ends or the capture
// windows close.
//
// Lock order: `translation_job` before `stored_text`, and the session store's
// lock only inside either. clear and remove take the two one after the other,
// never together.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/answers.h"
#include "core/async.h"

namespace velmora::capture::text {

using bridge::TextResult;

struct StoredText {
  std::string session_id;   // as the recognising command received it
  std::string owner_label;  // the window that ran the recognition
  TextResult recognized;
  std::optional<TextResult> translation;
};

struct TranslationJob {
  std::string session_id;
  std::string owner_label;
  std::string request_id;
  // Raised by a cancel, a clear or a remove; the running translation watches it.
  std::shared_ptr<core::async::CancellationSource> cancel;
};

template <class T>
struct Locked {
  std::unique_lock<std::mutex> lock;
  T& value;
};

class OcrStore {
 public:
  // The one recognition slot of the application, taken without waiting.
  class Permit {
   public:
    explicit Permit(std::atomic<bool>& busy) : busy_(&busy) {}
    Permit(Permit&& other) noexcept : busy_(std::exchange(other.busy_, nullptr)) {}
    Permit& operator=(Permit&&) = delete;
    ~Permit() {
      if (busy_) busy_->store(false);
    }

   private:
    std::atomic<bool>* busy_;
  };

  std::optional<Permit> try_recognition_permit();

  std::uint64_t generation() const { return generation_.load(); }

  Locked<std::optional<StoredText>> stored_text() { return {std::unique_lock(text_mutex_), stored_text_}; }
  Locked<std::optional<TranslationJob>> translation_job() { return {std::unique_lock(job_mutex_), translation_job_}; }

  // Cancels any translation, drops all text and outdates running recognitions.
  void clear();
  // The same for one session only; running recognitions of every session are
  // outdated all the same.
  void remove(std::string_view session_id);

 private:
  void empty(std::optional<std::string_view> session_id);

  std::mutex job_mutex_;
  std::optional<TranslationJob> translation_job_;  // guarded by job_mutex_
  std::mutex text_mutex_;
  std::optional<StoredText> stored_text_;  // guarded by text_mutex_
  std::atomic<bool> recognition_busy_{false};
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace velmora::capture::text
