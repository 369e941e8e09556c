// Which owners keep the application regular, and how editor lifecycles move.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "shell/dock/dock_state.h"

namespace velmora::shell::dock {
namespace {

using Step = std::function<void(Dock&)>;

// Replays a list of steps on a fresh Dock, then runs the posted updates and compares the policies
// they apply. Regular is expected while a window, an active editor or an activating one is
// registered, accessory otherwise.
TEST(Dock, PolicyFollowsTheOwnersAfterEachUpdate) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    ActivationPolicy policy;
  };
  // Each helper returns a step that owns a copy of its label, because the step runs long after the
  // helper has returned.
  auto enter_window = [](std::string label) { return [label](Dock& d) { (void)d.enter_window(label); }; };
  auto leave_window = [](std::string label) { return [label](Dock& d) { d.leave_window(label); }; };
  auto enter_editor = [](std::string label) { return [label](Dock& d) { (void)d.enter_editor(label); }; };
  auto leave_editor = [](std::string label) { return [label](Dock& d) { d.leave_editor(label); }; };
  // This step and the next act on the state directly, while retry goes through the Dock itself.
  auto prepare = [](std::string label) { return [label](Dock& d) { d.state().prepare(label); }; };
  auto begin = [](std::string label) { return [label](Dock& d) { (void)d.state().begin_prepared_activation(label); }; };
  auto retry = [](std::string label) { return [label](Dock& d) { d.retry_prepared_editor_activation(label); }; };
  const Case cases[] = {
      {"nothing open", {}, ActivationPolicy::accessory},
      {"settings opened", {enter_window("settings")}, ActivationPolicy::regular},
      {"settings opened and destroyed", {enter_window("settings"), leave_window("settings")},
       ActivationPolicy::accessory},
      {"a prepared overlay owns nothing", {prepare("capture-1")}, ActivationPolicy::accessory},
      {"an activating overlay owns the dock", {prepare("capture-1"), begin("capture-1")}, ActivationPolicy::regular},
      {"a retried activation gives it back", {prepare("capture-1"), begin("capture-1"), retry("capture-1")},
       ActivationPolicy::accessory},
      {"window and editor, editor leaves", {enter_window("settings"), enter_editor("e"), leave_editor("e")},
       ActivationPolicy::regular},
      {"window and editor, both leave",
       {enter_window("settings"), enter_editor("e"), leave_editor("e"), leave_window("settings")},
       ActivationPolicy::accessory},
      {"leaving what never entered", {leave_window("x"), leave_editor("y")}, ActivationPolicy::accessory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::function<void()>> posted;
    std::vector<ActivationPolicy> applied;
    Dock dock(
        [&](std::function<void()> task) {
          // Plays the main thread's queue: the task is kept for later, and true reports that it
          // was accepted.
          posted.push_back(std::move(task));
          return true;
        },
        [&](ActivationPolicy policy) { applied.push_back(policy); });
    for (const Step& step : c.steps) step(dock);
    // Nothing is applied until the main thread runs the update steps, and each
    // step reads the owners as they are then.
    EXPECT_TRUE(applied.empty());
    // Asks for an update explicitly, since a case may have no steps that would post one.
    dock.update_activation_policy();
    // The tasks run after the last step, so an update posted early must also see the final owners.
    // With settings opened and destroyed, the one posted at opening has to give accessory, not
    // regular.
    for (auto& task : posted) task();
    for (ActivationPolicy policy : applied) EXPECT_EQ(policy, c.policy);
  }
}

TEST(Dock, EditorLifecycleTransitions) {
  EditorDockState state;
  // Beginning or completing an activation for an unknown label has no effect; only prepare and
  // enter_editor add one.
  EXPECT_EQ(state.begin_prepared_activation("e"), std::nullopt);
  state.complete_prepared_activation("e");
  EXPECT_FALSE(state.contains("e"));

  state.prepare("e");
  state.retry_prepared_activation("e");
  // The return value is the stage before the call, so the first call gives Prepared although the
  // editor is now activating, and the second gives Activating. The retry before it left a merely
  // prepared editor as it was.
  EXPECT_EQ(state.begin_prepared_activation("e"), EditorLifecycle::Prepared);
  EXPECT_EQ(state.begin_prepared_activation("e"), EditorLifecycle::Activating);
  state.complete_prepared_activation("e");
  state.prepare("e");  // an active editor stays active
  EXPECT_EQ(state.begin_prepared_activation("e"), EditorLifecycle::Active);
  // Fixes the numeric value too, so reordering the enumerators fails here.
  EXPECT_EQ(static_cast<int>(EditorLifecycle::Active), 2);

  state.enter_editor("fresh");  // entered straight as active
  EXPECT_EQ(state.begin_prepared_activation("fresh"), EditorLifecycle::Active);
  state.leave_editor("fresh");
  EXPECT_FALSE(state.contains("fresh"));
}

TEST(Dock, EnteringFailsOnlyWhenTheUpdateCannotBeScheduled) {
  std::vector<ActivationPolicy> applied;
  // This scheduler refuses every task, which is the one failure that entering reports.
  Dock dock([](std::function<void()>) { return false; }, [&](ActivationPolicy p) { applied.push_back(p); });
  EXPECT_EQ(dock.enter_window("settings").error(), DockError::not_scheduled);
  EXPECT_EQ(dock.enter_editor("e").error(), DockError::not_scheduled);
  // Leaving returns no error to check. With the editor gone, the settings window alone accounts
  // for the regular policy below.
  dock.leave_editor("e");
  // The label stays registered even though the update was not scheduled.
  EXPECT_EQ(dock.state().policy(), ActivationPolicy::regular);
}

}  // namespace
}  // namespace velmora::shell::dock
