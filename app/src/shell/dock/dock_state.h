#pragma once
// Which windows keep the application "regular" (a taskbar/dock presence) rather
// than an accessory of the tray. Linux has no dock icon to hide, so applying the
// policy only records it with the shell; the bookkeeping itself is exact, so the
// policy always says whether the user has a window to work in.
//
// Thread ownership: any thread. One mutex guards both collections, held only for
// a change or a scan; the policy is applied on the main thread, outside it.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace velmora::shell::dock {

enum class EditorLifecycle : std::uint8_t {
  Prepared = 0,    // may turn into an editor (a capture overlay); owns nothing yet
  Activating = 1,  // being brought forward
  Active = 2,      // shown and focused
};

enum class ActivationPolicy { regular, accessory };

struct DockOwners {
  std::map<std::string, EditorLifecycle> editors;
  std::set<std::string> windows;
};

// Regular while any window owner exists or an editor is activating or active.
ActivationPolicy required_policy(const DockOwners& owners);

enum class DockError { not_scheduled };

class EditorDockState {
 public:
  void enter_window(const std::string& label);
  void prepare(const std::string& label);
  // The lifecycle before the call; a Prepared editor becomes Activating.
  std::optional<EditorLifecycle> begin_prepared_activation(const std::string& label);
  void complete_prepared_activation(const std::string& label);
  void retry_prepared_activation(const std::string& label);
  bool contains(const std::string& label) const;

  // Used by the application-level operations below.
  void leave_window(const std::string& label);
  void enter_editor(const std::string& label);
  void leave_editor(const std::string& label);
  ActivationPolicy policy() const;

 private:
  mutable std::mutex mutex_;
  DockOwners owners_;  // guarded by mutex_
};

// The application-level operations: each changes the state, then schedules the
// update step, which reads the state again on the main thread and applies the
// policy then (so several quick changes may be applied by one step).
class Dock {
 public:
  // `post` hands a task to the main thread (false when it cannot); `apply` sets
  // the activation policy and runs on the main thread.
  Dock(std::function<bool(std::function<void()>)> post, std::function<void(ActivationPolicy)> apply)
      : post_(std::move(post)), apply_(std::move(apply)) {}

  EditorDockState& state() { return state_; }

  std::expected<void, DockError> enter_window(const std::string& label);
  void leave_window(const std::string& label);
  std::expected<void, DockError> enter_editor(const std::string& label);
  void leave_editor(const std::string& label);
  void retry_prepared_editor_activation(const std::string& label);
  bool is_editor(const std::string& label) const { return state_.contains(label); }

  // The update step itself (main thread).
  void update_activation_policy();

 private:
  std::expected<void, DockError> schedule_update();

  EditorDockState state_;
  std::function<bool(std::function<void()>)> post_;
  std::function<void(ActivationPolicy)> apply_;
};

}  // namespace velmora::shell::dock
