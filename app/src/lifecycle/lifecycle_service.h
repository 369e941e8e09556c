#pragma once
// The lifecycle service of the shared state: updates (through the coordinator)
// and the login item, and the combined status the settings window reads.
//
// Threads: any. `status` and the login-item calls are quick; the check and the
// installation are coroutines of the task runtime whose backend does its
// blocking work elsewhere.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>

#include "bridge/command_error.h"
#include "lifecycle/lifecycle_error.h"
#include "lifecycle/update_coordinator.h"
#include "lifecycle/update_status.h"
#include "recording/pending_stores.h"
#include "settings/login_item.h"
#include "settings/settings_store.h"

namespace velmora::lifecycle {

// What an installation reads and reaches of the rest of the application.
struct InstallSurroundings {
  std::function<recording::RecordingProvider::Status()> recording_status;
  std::function<std::uint64_t()> running_jobs;  // the video editor's running jobs
  std::function<void()> restart;                // the shell's restart, after the reply
  std::function<void(const UpdateProgress&)> emit_progress;
};

class LifecycleService {
 public:
  LifecycleService(std::shared_ptr<settings::LaunchAtLoginFacility> login, std::unique_ptr<UpdateCoordinator> coordinator)
      : login_(std::move(login)), coordinator_(std::move(coordinator)) {}

  // The update state and the login item as the system reports it now.
  std::expected<LifecycleStatus, LifecycleError> status() const;

  asio::awaitable<std::expected<LifecycleStatus, LifecycleError>> check_for_updates();

  // Refusals come in a fixed order: confirmation, gate, activity, pending
  // update; a recording error after the installation is the recording's own.
  asio::awaitable<std::expected<LifecycleStatus, bridge::CommandError>> install_update(bool confirmed,
                                                                                         InstallSurroundings around);

  std::expected<bool, LifecycleError> launch_at_login_status() const;

  // Changes the item only when it differs, then saves the setting; a failed
  // save puts the item back.
  std::expected<bool, bridge::CommandError> set_launch_at_login(bool enabled, settings::SettingsStore& store,
                                                                  settings::LoginItemBackend& item) const;

  UpdateCoordinator& coordinator() { return *coordinator_; }

 private:
  std::shared_ptr<settings::LaunchAtLoginFacility> login_;
  std::unique_ptr<UpdateCoordinator> coordinator_;
};

}  // namespace velmora::lifecycle
