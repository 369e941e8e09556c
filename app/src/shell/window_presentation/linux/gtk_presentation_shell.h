/*
 * Carries out the PresentationShell requests for GTK windows, with a separate function that reads
 * the desktop's dark preference. The class keeps nothing but a reference to the application, so
 * requests name their window by label each time. Requests that can fail answer with a ShellResult,
 * which WindowPresentation checks before going on to its next step.
 */
#pragma once
// Window presentation over the desktop shell's GTK windows.

#include "shell/application.h"
#include "shell/window_presentation/presentation_shell.h"

namespace velmora::shell::window_presentation::linux_platform {

class GtkPresentationShell final : public PresentationShell {
 public:
  // The reference is stored, not owned, so the application must outlive this object.
  explicit GtkPresentationShell(shell::Application& app) : app_(app) {}

  bool has_window(const std::string& label) override;
  ShellResult<> build(const shell::WindowOptions& options) override;
  void destroy(const std::string& label) override;
  ShellResult<bool> prefers_dark(const std::string& label) override;
  ShellResult<> set_background(const std::string& label, Rgba colour) override;
  ShellResult<PhysicalRect> outer_rect(const std::string& label) override;
  ShellResult<std::vector<MonitorInfo>> monitors() override;
  // An empty answer is a normal case: WindowPresentation then tries primary_monitor, and a new
  // window is merely centred if that is empty too.
  std::optional<MonitorInfo> monitor_under_pointer() override;
  std::optional<MonitorInfo> primary_monitor() override;
  ShellResult<> move_outer(const std::string& label, PhysicalPoint position) override;
  ShellResult<> set_min_inner_size(const std::string& label, LogicalSize size) override;
  ShellResult<> set_inner_size(const std::string& label, LogicalSize size) override;
  ShellResult<> centre(const std::string& label) override;
  ShellResult<> move_to_current_workspace(const std::string& label) override;
  ShellResult<> show(const std::string& label) override;
  ShellResult<> unminimize(const std::string& label) override;
  ShellResult<> focus_step(const std::string& label) override;
  ShellResult<> focus(const std::string& label) override;
  ShellResult<bool> is_visible(const std::string& label) override;
  // The task runs after this call has returned, so whatever it captures must still be valid by
  // then.
  void after(std::chrono::milliseconds delay, std::function<void()> task) override;

 private:
  ShellResult<shell::WebWindow*> find(const std::string& label);
  shell::Application& app_;
};

// True when the desktop prefers a dark appearance: GTK's dark-theme preference,
// or a theme whose name ends in "-dark".
bool desktop_prefers_dark();

}  // namespace velmora::shell::window_presentation::linux_platform
