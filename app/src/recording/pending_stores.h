#pragma once
// The recording's and the video editor's slots in the application's state
// (recording/recording_state.h): each holds what start-up installs, and the
// commands it serves answer "not available yet" until then.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "bridge/locked_optional.h"
#include "recording/linux/recording_provider.h"
#include "recording/provider_error.h"
#include "recording/types/snapshot.h"

namespace velmora::editor::commands {
class VideoEditorService;
}  // namespace velmora::editor::commands

namespace velmora::recording {

// The owner of the live recording. Start-up installs the Linux provider; its
// phase is then the status, and tests may install a status source instead.
// Without either no recording session exists.
class RecordingProvider {
 public:
  using Live = std::shared_ptr<linux::LinuxRecordingProvider>;
  // Makes `live` the provider of every recording command and of the status.
  void install(Live live) {
    std::lock_guard lock(mutex_);
    live_ = live;
    source_ = [live]() -> Status {
      auto snapshot = live->status();
      if (!snapshot) return std::unexpected(snapshot.error());
      if (!*snapshot) return Status(std::in_place);
      return Status(std::in_place, (*snapshot)->phase);
    };
  }
  Live installed() const {
    std::lock_guard lock(mutex_);
    return live_;
  }

  // The phase of the current session, none without a session.
  using Status = std::expected<std::optional<types::RecordingPhase>, RecordingProviderError>;
  using StatusSource = std::function<Status()>;

  Status status() const {
    StatusSource source;
    {
      std::lock_guard lock(mutex_);
      source = source_;
    }
    if (!source) return Status(std::in_place);
    return source();
  }
  void set_status_source(StatusSource source) {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
  }
  // Sends stop to the active session's recorder; false when nothing accepted
  // it (no recorder installed, or a phase that cannot stop).
  using StopSink = std::function<bool()>;
  bool request_stop() const {
    StopSink sink;
    {
      std::lock_guard lock(mutex_);
      sink = stop_;
    }
    return sink && sink();
  }
  void set_stop_sink(StopSink sink) {
    std::lock_guard lock(mutex_);
    stop_ = std::move(sink);
  }

 private:
  mutable std::mutex mutex_;
  Live live_;            // guarded by mutex_
  StatusSource source_;  // guarded by mutex_
  StopSink stop_;        // guarded by mutex_
};

// Video edit projects, renders, captions. Its running-jobs count is kept here
// so that a restart or an update can refuse while one runs.
class VideoEditorService {
 public:
  std::atomic<std::uint64_t> running_jobs{0};
  // The editor's stores, locks and job registries; set by start-up once the
  // data folder is known. Without it the editor commands answer unavailable.
  bridge::LockedOptional<std::shared_ptr<editor::commands::VideoEditorService>> editor;
};

}  // namespace velmora::recording
