/*
 * Hands out the one recognition slot and empties the store, for one session or for all. Emptying
 * cancels the translation, outdates running work and then drops the text, in that order.
 */
#include "capture/text/ocr_store.h"

namespace velmora::capture::text {

std::optional<OcrStore::Permit> OcrStore::try_recognition_permit() {
  bool expected = false;
  // Test and set are one atomic step, so of two simultaneous callers just one gets the permit,
  // whose destructor frees the slot.
  if (!recognition_busy_.compare_exchange_strong(expected, true)) return std::nullopt;
  return Permit(recognition_busy_);
}

void OcrStore::clear() { empty(std::nullopt); }

void OcrStore::remove(std::string_view session_id) { empty(session_id); }

void OcrStore::empty(std::optional<std::string_view> session_id) {
  {
    std::lock_guard lock(job_mutex_);
    if (translation_job_ && (!session_id || translation_job_->session_id == *session_id)) {
      // The job entry itself stays; the running translation removes it when it ends.
      translation_job_->cancel->cancel();
    }
  }
  // Must come before the text is dropped: a recognition holding the text lock either sees the new
  // number or has its text removed below.
  generation_.fetch_add(1);
  std::lock_guard lock(text_mutex_);
  if (stored_text_ && (!session_id || stored_text_->session_id == *session_id)) stored_text_.reset();
}

}  // namespace velmora::capture::text
