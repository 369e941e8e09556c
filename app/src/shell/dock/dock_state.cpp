/*
 * Records windows and editors by label and derives the activation policy from both. Each Dock call
 * that changes an owner does so under the state's lock, lets go of it, and then posts the update
 * step. That step locks again to work out the policy from what is recorded by then, and calls
 * apply_ with the lock released. No policy travels with a posted task, so a task that runs late
 * still applies the current one.
 */
#include "shell/dock/dock_state.h"

namespace velmora::shell::dock {

ActivationPolicy required_policy(const DockOwners& owners) {
  if (!owners.windows.empty()) return ActivationPolicy::regular;
  for (const auto& [label, lifecycle] : owners.editors) {
    // A Prepared editor does not count: with no windows and one Prepared editor the answer is
    // accessory, and once that editor is Activating it is regular.
    if (lifecycle != EditorLifecycle::Prepared) return ActivationPolicy::regular;
  }
  return ActivationPolicy::accessory;
}

void EditorDockState::enter_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  owners_.windows.insert(label);
}

void EditorDockState::leave_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  owners_.windows.erase(label);
}

void EditorDockState::prepare(const std::string& label) {
  std::lock_guard lock(mutex_);
  // try_emplace leaves an existing entry as it is, so preparing a label that is already Active
  // does not set it back.
  owners_.editors.try_emplace(label, EditorLifecycle::Prepared);
}

std::optional<EditorLifecycle> EditorDockState::begin_prepared_activation(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto found = owners_.editors.find(label);
  if (found == owners_.editors.end()) return std::nullopt;
  EditorLifecycle before = found->second;
  // Only Prepared moves on. A caller that gets Activating or Active back knows this call changed
  // nothing, and nullopt means the label is unknown.
  if (before == EditorLifecycle::Prepared) found->second = EditorLifecycle::Activating;
  return before;
}

void EditorDockState::complete_prepared_activation(const std::string& label) {
  std::lock_guard lock(mutex_);
  // Looks the label up instead of using operator[], so an editor that left in the meantime is not
  // entered again.
  if (auto found = owners_.editors.find(label); found != owners_.editors.end()) found->second = EditorLifecycle::Active;
}

void EditorDockState::retry_prepared_activation(const std::string& label) {
  std::lock_guard lock(mutex_);
  if (auto found = owners_.editors.find(label); found != owners_.editors.end()) found->second = EditorLifecycle::Prepared;
}

bool EditorDockState::contains(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return owners_.editors.contains(label);
}

void EditorDockState::enter_editor(const std::string& label) {
  std::lock_guard lock(mutex_);
  owners_.editors[label] = EditorLifecycle::Active;
}

void EditorDockState::leave_editor(const std::string& label) {
  std::lock_guard lock(mutex_);
  owners_.editors.erase(label);
}

ActivationPolicy EditorDockState::policy() const {
  std::lock_guard lock(mutex_);
  return required_policy(owners_);
}

std::expected<void, DockError> Dock::schedule_update() {
  // The task holds a bare this, so the Dock must outlive the tasks it has posted.
  if (!post_([this] { update_activation_policy(); })) return std::unexpected(DockError::not_scheduled);
  return {};
}

std::expected<void, DockError> Dock::enter_window(const std::string& label) {
  state_.enter_window(label);
  // The owner stays recorded even when this reports not_scheduled; the next update that does run
  // takes it into account.
  return schedule_update();
}

void Dock::leave_window(const std::string& label) {
  state_.leave_window(label);
  (void)schedule_update();
}

std::expected<void, DockError> Dock::enter_editor(const std::string& label) {
  state_.enter_editor(label);
  return schedule_update();
}

void Dock::leave_editor(const std::string& label) {
  state_.leave_editor(label);
  (void)schedule_update();
}

void Dock::retry_prepared_editor_activation(const std::string& label) {
  state_.retry_prepared_activation(label);
  (void)schedule_update();
}

void Dock::update_activation_policy() { apply_(state_.policy()); }

}  // namespace velmora::shell::dock
