#include "capture/linux/shell_capture_desktop.h"

#include <algorithm>

#include "capture/linux/xcb_pointer.h"
#include "capture/overlay/capture_labels.h"
#include "capture/overlay/capture_overlays.h"
#include "commands/app_state.h"

namespace velmora::capture::linux {

void CaptureWindowLabels::opened(const std::string& label) {
  if (!label.starts_with(capture::overlay::kCaptureLabelPrefix)) return;
  std::lock_guard lock(mutex_);
  labels_.push_back(label);
}

void CaptureWindowLabels::closed(const std::string& label) {
  std::lock_guard lock(mutex_);
  if (auto found = std::find(labels_.begin(), labels_.end(), label); found != labels_.end()) labels_.erase(found);
}

std::vector<std::string> CaptureWindowLabels::current() const {
  std::lock_guard lock(mutex_);
  return labels_;
}

namespace {

class ShellCaptureDesktop final : public display_tracker::CaptureDesktop {
 public:
  ShellCaptureDesktop(std::weak_ptr<commands::AppState> state, std::shared_ptr<capture::overlay::CaptureWindows> windows,
                      std::shared_ptr<const CaptureWindowLabels> labels, EmitTo emit_to)
      : state_(std::move(state)), windows_(std::move(windows)), labels_(std::move(labels)), emit_to_(std::move(emit_to)) {}

  std::unique_ptr<display_tracker::PointerSource> open_pointer() override { return open_xcb_pointer(); }

  bool capture_overlays_exist() override {
    auto state = state_.lock();
    if (!state) return false;
    auto labels = labels_->current();
    return std::any_of(labels.begin(), labels.end(),
                       [&](const std::string& label) { return capture::overlay::is_capture_overlay(*state, label); });
  }

  void focus_overlay(const std::string& label) override { (void)windows_->focus_selection(label); }

  bool emit(std::string_view event, core::json::Json payload) override {
    return windows_->emit(std::string(event), std::move(payload));
  }

  bool emit_to_capture_session(std::string_view session_id, std::string_view event,
                               core::json::Json payload) override {
    const std::string prefix = std::string(capture::overlay::kCaptureLabelPrefix) + std::string(session_id) + "-";
    for (const auto& label : labels_->current())
      if (label.size() > prefix.size() && label.starts_with(prefix)) emit_to_(label, std::string(event), payload);
    return true;
  }

  // Start-up always installs the accessibility tree, which answers hit tests
  // before this is asked.
  std::optional<platform::types::UiElementInfo> hit_test(const display_tracker::AccessibilityHitTestRequest&) override {
    return std::nullopt;
  }

 private:
  std::weak_ptr<commands::AppState> state_;
  std::shared_ptr<capture::overlay::CaptureWindows> windows_;
  std::shared_ptr<const CaptureWindowLabels> labels_;
  EmitTo emit_to_;
};

}  // namespace

std::shared_ptr<display_tracker::CaptureDesktop> make_shell_capture_desktop(
    std::weak_ptr<commands::AppState> state, std::shared_ptr<capture::overlay::CaptureWindows> windows,
    std::shared_ptr<const CaptureWindowLabels> labels, EmitTo emit_to) {
  return std::make_shared<ShellCaptureDesktop>(std::move(state), std::move(windows), std::move(labels),
                                               std::move(emit_to));
}

}  // namespace velmora::capture::linux
