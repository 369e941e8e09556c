#pragma once
// Stores and services of the shared state whose modules are not part of this
// build yet. Each is the single instance its module will own; until the module
// lands it holds nothing, and the commands it serves answer "not available yet".
// A module that lands replaces its class here with its own type in AppState.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "recording/linux/recording_provider.h"
#include "recording/provider_error.h"
#include "recording/types/snapshot.h"
#include "bridge/locked_optional.h"

namespace velmora::editor::commands {
class VideoEditorService;
}  // namespace velmora::editor::commands

namespace velmora::state {

// The owner of the live recording. Start-up installs the Linux provider; its
// phase is then the status, and tests may install a status source instead.
// Without either no recording session exists.
class RecordingProvider {
 public:
  using Live = std::shared_ptr<recording::linux::LinuxRecordingProvider>;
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
  using Status = std::expected<std::optional<recording::types::RecordingPhase>, recording::RecordingProviderError>;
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
class TrayMenuHandles {};             // status-bar items kept for label updates

}  // namespace velmora::state
