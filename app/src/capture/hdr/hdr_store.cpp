/*
 * Tracks a single HDR preparation and a single finished artifact behind one lock. begin_job admits
 * a preparation, end_job clears it and installs what it built, artifact hands the result to a
 * caller that names it exactly, and remove and cancel withdraw it. Artifacts leave the state under
 * the lock but are released after it, because the last release deletes a folder from disk.
 */
#include "capture/hdr/hdr_store.h"

#include <system_error>

#include "core/log.h"

namespace velmora::capture::hdr {

using bridge::CommandError;

namespace {

// Folds just A to Z, whatever the locale: "JPG" matches "jpg", and other bytes must be identical.
// The length test keeps b[i] within range.
bool ascii_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view image_file_name(HdrFormat format) {
  switch (format) {
    case HdrFormat::png: return "image.png";
    case HdrFormat::jpeg: return "image.jpg";
    case HdrFormat::heic: break;
  }
  return "image.heic";
}

std::string_view format_word(HdrFormat format) {
  switch (format) {
    case HdrFormat::png: return "png";
    case HdrFormat::jpeg: return "jpeg";
    case HdrFormat::heic: break;
  }
  return "heic";
}

bool accepts_extension(HdrFormat format, std::string_view extension) {
  switch (format) {
    case HdrFormat::png: return ascii_equal(extension, "png");
    case HdrFormat::jpeg: return ascii_equal(extension, "jpg") || ascii_equal(extension, "jpeg");
    case HdrFormat::heic: break;
  }
  return ascii_equal(extension, "heic");
}

CommandError failed() { return CommandError(bridge::PublicErrorCode::output_failed, "HDR output unavailable.", true); }

OwnedFolder::~OwnedFolder() {
  std::error_code error;
  // The error_code overload reports failure without a filesystem exception, which would end the
  // program if it left a destructor. A folder already gone is no error.
  std::filesystem::remove_all(path_, error);
  if (error) core::log::line("hdr-folder-removal-failed", {{"reason", error.message()}});
}

std::expected<std::shared_ptr<Artifact>, CommandError> HdrStore::artifact(std::string_view session_id,
                                                                          std::string_view window_label,
                                                                          std::string_view result_id) {
  auto found = state_.with_lock([&](StoreState& state) -> std::shared_ptr<Artifact> {
    const auto& stored = state.artifact;
    if (!stored || stored->session_id != session_id || stored->window_label != window_label ||
        stored->id != result_id || !stored->live.load())
      return nullptr;
    return stored;
  });
  if (!found || !*found) return std::unexpected(failed());
  return std::move(*found);
}

void HdrStore::remove(std::string_view session_id) {
  // Dropped outside the lock: the last reference deletes the folder.
  std::shared_ptr<Artifact> taken;
  state_.with_lock([&](StoreState& state) {
    // This only signals: the job stays registered until end_job, so begin_job keeps refusing
    // others while the cancelled preparation winds down.
    if (state.job && state.job->session_id == session_id) state.job->cancel->cancel();
    if (state.artifact && state.artifact->session_id == session_id) {
      state.artifact->live.store(false);
      taken = std::move(state.artifact);
    }
  });
}

std::expected<void, CommandError> HdrStore::begin_job(Job job) {
  auto begun = state_.with_lock([&](StoreState& state) {
    if (state.job) return false;
    // Copied before job is moved into the state. A cancellation may come in before its job begins,
    // and this lookup is what stops such a job from starting.
    CancelledRequest request{job.session_id, job.window_label, job.request_id};
    for (const auto& cancelled : state.cancelled) {
      if (cancelled == request) return false;
    }
    state.job = std::move(job);
    return true;
  });
  if (!begun || !*begun) return std::unexpected(failed());
  return {};
}

std::expected<void, CommandError> HdrStore::end_job(std::shared_ptr<Artifact> built) {
  std::shared_ptr<Artifact> replaced;
  auto ended = state_.with_lock([&](StoreState& state) {
    // Read before the reset drops the job and its cancel source. With nothing built, even a
    // cancelled job ends in success.
    bool cancelled = state.job && state.job->cancel->cancelled();
    state.job.reset();
    if (!built) return true;
    if (cancelled) return false;
    if (state.artifact) state.artifact->live.store(false);
    // The old artifact moves to a local that outlives the lock. A cancelled build stays in the
    // parameter and is likewise released afterwards.
    replaced = std::exchange(state.artifact, std::move(built));
    return true;
  });
  if (!ended || !*ended) return std::unexpected(failed());
  return {};
}

std::expected<void, CommandError> HdrStore::cancel(CancelledRequest request) {
  std::shared_ptr<Artifact> taken;
  bool done = state_.with_lock([&](StoreState& state) {
    if (state.job && state.job->session_id == request.session_id && state.job->window_label == request.window_label &&
        state.job->request_id == request.request_id)
      state.job->cancel->cancel();
    const auto& stored = state.artifact;
    if (stored && stored->session_id == request.session_id && stored->window_label == request.window_label &&
        stored->id == request.request_id) {
      stored->live.store(false);
      taken = std::move(state.artifact);
    }
    // Remembered even if no job or artifact matched. The request is moved last because the tests
    // above read it; a 33rd entry pushes out the oldest.
    state.cancelled.push_back(std::move(request));
    while (state.cancelled.size() > kCancelledKept) state.cancelled.pop_front();
  });
  if (!done) return std::unexpected(failed());
  return {};
}

}  // namespace velmora::capture::hdr
