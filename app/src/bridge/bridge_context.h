#pragma once
// What every invocation carries besides the page's request: the managed states,
// the executors that commands run on and the platform answers of the bridge.

#include <memory>
#include <mutex>
#include <string>

#include <asio/any_io_executor.hpp>

#include "bridge/accessibility_trust.h"
#include "bridge/serial_lanes.h"
#include "bridge/command_request.h"
#include "bridge/permission_requests.h"

namespace velmora::commands {
// The application's state: every area's stores, completed by the command
// tables above all of them.
struct AppState;
}  // namespace velmora::commands

namespace velmora::bridge {

using commands::AppState;
class WindowServices;

// The shared values that the setup hook registers once. A command that needs
// one before it is registered is refused before its body runs.
class StateRegistry {
 public:
  // Each may be registered once; a second registration is ignored.
  void register_state(std::shared_ptr<AppState> state);
  void register_requests(std::shared_ptr<PermissionRequests> requests);

  std::shared_ptr<AppState> state() const;
  std::shared_ptr<PermissionRequests> requests() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<AppState> state_;                     // guarded by mutex_
  std::shared_ptr<PermissionRequests> requests_;  // guarded by mutex_
};

struct Runtime {
  Runtime(asio::any_io_executor tasks, asio::any_io_executor blocking)
      : tasks(std::move(tasks)), blocking(blocking), lanes(SerialLanes::create(std::move(blocking))) {}

  // The multi-threaded async runtime that asynchronous commands run on.
  asio::any_io_executor tasks;
  // The blocking pool: file, database and image work.
  asio::any_io_executor blocking;
  // The blocking pool's lanes. Commands that block run there, each in the lane
  // of what it must not race (the settings store, the history's changes, one
  // session), so a long one only delays its own lane.
  std::shared_ptr<SerialLanes> lanes;
};

struct BridgeContext {
  BridgeContext(Runtime runtime, std::shared_ptr<const AccessibilityTrust> accessibility)
      : runtime(std::move(runtime)), accessibility(std::move(accessibility)) {}

  StateRegistry states;
  Runtime runtime;
  std::shared_ptr<const AccessibilityTrust> accessibility;
  // Set once by start-up before the first window exists; empty in tests that
  // drive the bridge without windows.
  std::shared_ptr<WindowServices> windows;
};

// One invocation as the bridge owns it from the moment the shell hands it over
// until its one answer.
struct Invocation {
  CommandRequest request;
  std::shared_ptr<BridgeContext> bridge;
};

}  // namespace velmora::bridge
