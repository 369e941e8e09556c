#pragma once
// The one HDR preparation that may run and the one HDR artifact the
// application holds, with the request ids cancelled lately.
//
// Thread ownership: any thread. The store's lock is held only for bookkeeping
// (never across file work or a helper run) and never while a lock inside an
// artifact is taken. An artifact is shared by reference: one that leaves the
// store is no longer handed out, but whoever holds it finishes with it, and its
// folder goes when the last holder lets go.

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_error.h"
#include "capture/session/completion_store.h"
#include "core/async.h"
#include "core/poisonable_mutex.h"

namespace velmora::capture::hdr {

enum class HdrFormat { png, jpeg, heic };

// "image.png", "image.jpg" or "image.heic".
std::string_view image_file_name(HdrFormat format);
// The helper's `--format` word.
std::string_view format_word(HdrFormat format);
// Whether a save may name its file with `extension` (no dot, any ASCII case).
bool accepts_extension(HdrFormat format, std::string_view extension);

// "HDR output unavailable." (outputFailed, recoverable): every failure of this
// module that is not passed through from another part.
bridge::CommandError failed();

// A folder deleted, with everything in it, when its owner goes.
class OwnedFolder {
 public:
  explicit OwnedFolder(std::filesystem::path path) : path_(std::move(path)) {}
  OwnedFolder(const OwnedFolder&) = delete;
  OwnedFolder& operator=(const OwnedFolder&) = delete;
  ~OwnedFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Held for the whole of a save, copy or share; only ever tried, never waited
// for, so it may be released from another thread than the one that took it.
class OperationLock {
 public:
  class Held {
   public:
    explicit Held(OperationLock* lock) : lock_(lock) {}
    Held(Held&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&&) = delete;
    ~Held() {
      if (lock_ != nullptr) lock_->busy_.store(false);
    }

   private:
    OperationLock* lock_;
  };
  std::optional<Held> try_take() {
    bool expected = false;
    if (!busy_.compare_exchange_strong(expected, true)) return std::nullopt;
    return Held(this);
  }

 private:
  std::atomic<bool> busy_{false};
};

struct Artifact {
  std::string session_id;
  std::string window_label;
  std::string id;  // the request id of the preparation; the page's result id
  capture::session::PreparedScreenshotProject project;
  std::unique_ptr<OwnedFolder> folder;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  HdrFormat format = HdrFormat::heic;

  core::PoisonableMutex<bool> archived{false};
  core::PoisonableMutex<std::optional<std::filesystem::path>> saved_path{std::nullopt};
  OperationLock operation_lock;
  // Written under the store's lock only; an artifact that is not live is never
  // handed out again.
  std::atomic<bool> live{true};

  std::filesystem::path image_path() const { return folder->path() / image_file_name(format); }
};

struct Job {
  std::string session_id;
  std::string window_label;
  std::string request_id;
  std::shared_ptr<core::async::CancellationSource> cancel;
};

struct CancelledRequest {
  std::string session_id;
  std::string window_label;
  std::string request_id;
  bool operator==(const CancelledRequest&) const = default;
};

struct StoreState {
  std::deque<CancelledRequest> cancelled;  // newest last, at most kCancelledKept
  std::optional<Job> job;
  std::shared_ptr<Artifact> artifact;
};

inline constexpr std::size_t kCancelledKept = 32;

class HdrStore {
 public:
  // The stored artifact when all three strings match it exactly and it is live.
  std::expected<std::shared_ptr<Artifact>, bridge::CommandError> artifact(std::string_view session_id,
                                                                              std::string_view window_label,
                                                                              std::string_view result_id);

  // A screenshot session was cancelled or finished: its running preparation is
  // cancelled and its artifact leaves the store. Never fails.
  void remove(std::string_view session_id);

  // Registers the one running preparation; refused when any preparation runs
  // or the request was cancelled lately.
  std::expected<void, bridge::CommandError> begin_job(Job job);
  // Clears the job. A built artifact is then installed, unless the job was
  // cancelled meanwhile; the artifact it replaces stops being live. A broken
  // lock is the HDR error whatever was built.
  std::expected<void, bridge::CommandError> end_job(std::shared_ptr<Artifact> built);

  // The cancellation of one request: its running job is told to stop, its
  // artifact leaves the store, and the request is remembered.
  std::expected<void, bridge::CommandError> cancel(CancelledRequest request);

 private:
  core::PoisonableMutex<StoreState> state_{StoreState{}};
};

}  // namespace velmora::capture::hdr
