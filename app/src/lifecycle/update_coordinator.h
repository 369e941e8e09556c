#pragma once
// The update state machine over an update backend.
//
// Threads: any. The runtime state sits behind one mutex, held only for short
// reads and writes and never across an await; the running download's progress
// reporter shares it. The gate is an async mutex that admits one check or
// installation at a time: a check waits for it, an installation only tries.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/async.h"
#include "core/poisonable_mutex.h"
#include "lifecycle/update_backend.h"
#include "lifecycle/update_channel.h"
#include "lifecycle/update_status.h"

namespace velmora::lifecycle {

struct UpdateRuntimeState {
  UpdateStatus status;
  std::optional<PendingUpdate> pending;
};

// Shared by the coordinator and every running download.
using UpdateRuntime = core::PoisonableMutex<UpdateRuntimeState>;

// What a status read answers once a holder of the runtime lock failed.
UpdateStatus unavailable_status();

inline constexpr std::string_view kCheckFailed = "Update check failed.";
inline constexpr std::string_view kInstallFailed = "Update installation failed.";

// The pending update moved out of the state for an installation.
struct TakenUpdate {
  PendingUpdate update;
};
struct AlreadyInstalled {};  // readyToRestart: only the restart is left
struct NothingPending {};
struct StateUnavailable {};
using TakeOutcome = std::variant<TakenUpdate, AlreadyInstalled, NothingPending, StateUnavailable>;

class UpdateCoordinator {
 public:
  using Clock = std::function<std::int64_t()>;  // wall-clock milliseconds since the epoch

  UpdateCoordinator(std::shared_ptr<UpdateBackend> backend, std::optional<UpdateChannelConfig> channel,
                    std::string current_version, Clock clock = {});

  UpdateStatus status() const;
  bool has_channel() const { return channel_.has_value(); }

  // The whole check: without a channel nothing happens; during another
  // operation it waits for that one to end and checks nothing itself.
  asio::awaitable<void> check();

  std::optional<core::async::AsyncMutex::Guard> try_gate() { return gate_->try_lock(); }

  // Under the gate: takes the pending update out and enters downloading.
  TakeOutcome take_pending();

  // Under the gate: runs the backend's installation and records its outcome;
  // true when it succeeded. `emit` receives the event of every chunk.
  asio::awaitable<bool> install(PendingUpdate update, std::function<void(const UpdateProgress&)> emit);

  // Marks the installed update ready to restart.
  void update_status();

  // For tests that break the lock.
  UpdateRuntime& runtime() { return *runtime_; }

 private:
  std::shared_ptr<UpdateBackend> backend_;
  std::optional<UpdateChannelConfig> channel_;
  Clock clock_;
  std::shared_ptr<UpdateRuntime> runtime_;
  std::shared_ptr<core::async::AsyncMutex> gate_ = core::async::AsyncMutex::create();
};

}  // namespace velmora::lifecycle
