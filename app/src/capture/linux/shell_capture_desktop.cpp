/*
 * Gives the display tracker its view of the running application: where the pointer is, whether
 * capture overlays are left, and a way to focus them or send them events. Shell hooks feed
 * CaptureWindowLabels, whose locked list ShellCaptureDesktop copies when it needs the open
 * windows, so the main thread is not asked. The application state is held weakly and locked just
 * for the overlay check, while focusing and broadcast events go through CaptureWindows.
 */
#include "capture/linux/shell_capture_desktop.h"

#include <algorithm>

#include "capture/capture_state.h"
#include "capture/linux/xcb_pointer.h"
#include "capture/overlay/capture_labels.h"
#include "capture/overlay/capture_overlays.h"
#include "platform/session_capabilities.h"

namespace velmora::capture::linux {

void CaptureWindowLabels::opened(const std::string& label) {
  if (!label.starts_with(capture::overlay::kCaptureLabelPrefix)) return;
  std::lock_guard lock(mutex_);
  labels_.push_back(label);
}

// A label that opened never stored is simply not found, so the hook may run for windows of any
// kind. One call takes out one entry.
void CaptureWindowLabels::closed(const std::string& label) {
  std::lock_guard lock(mutex_);
  if (auto found = std::find(labels_.begin(), labels_.end(), label); found != labels_.end()) labels_.erase(found);
}

// Returns a copy, so callers walk the labels without holding the lock and may meet a window that
// has since closed.
std::vector<std::string> CaptureWindowLabels::current() const {
  std::lock_guard lock(mutex_);
  return labels_;
}

namespace {

// Xwayland sees the pointer only over X11 windows and otherwise answers where
// it last saw it. Read once, that still picks the overlay to focus as the
// capture opens; read again, it would report a resting pointer on one output
// and hold every other output's overlay inactive, so there the pages' own
// pointer events choose the active output.
class FirstReadingPointer final : public display_tracker::PointerSource {
 public:
  explicit FirstReadingPointer(std::unique_ptr<display_tracker::PointerSource> inner) : inner_(std::move(inner)) {}

  std::optional<display_tracker::Point> query(const platform::types::CaptureContextPayload& context) override {
    if (read_) return std::nullopt;
    // Set before asking, so a first query that finds no position still uses up the single reading.
    read_ = true;
    return inner_->query(context);
  }
  bool live() const override { return false; }

 private:
  std::unique_ptr<display_tracker::PointerSource> inner_;
  bool read_ = false;
};

class ShellCaptureDesktop final : public display_tracker::CaptureDesktop {
 public:
  ShellCaptureDesktop(std::weak_ptr<capture::CaptureState> state, std::shared_ptr<capture::overlay::CaptureWindows> windows,
                      std::shared_ptr<const CaptureWindowLabels> labels, EmitTo emit_to)
      : state_(std::move(state)), windows_(std::move(windows)), labels_(std::move(labels)), emit_to_(std::move(emit_to)) {}

  std::unique_ptr<display_tracker::PointerSource> open_pointer() override {
    auto pointer = open_xcb_pointer();
    // A failed open is passed on as null. A Wayland session gets the one-reading wrapper;
    // elsewhere the XCB source is returned as it is.
    if (!pointer || platform::running_session().kind != core::SessionKind::wayland) return pointer;
    return std::make_unique<FirstReadingPointer>(std::move(pointer));
  }

  bool capture_overlays_exist() override {
    auto state = state_.lock();
    // An expired state counts as no overlays. The locked handle keeps the state alive while the
    // labels are tested.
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
    // The closing dash keeps one session from matching another whose id merely starts the same:
    // session s1 gives "capture-s1-", which takes "capture-s1-0" but not "capture-s10-0". A label
    // must also have something after the prefix.
    const std::string prefix = std::string(capture::overlay::kCaptureLabelPrefix) + std::string(session_id) + "-";
    for (const auto& label : labels_->current())
      if (label.size() > prefix.size() && label.starts_with(prefix)) emit_to_(label, std::string(event), payload);
    // Answers true even if no label matched and nothing was sent.
    return true;
  }

  // Start-up always installs the accessibility tree, which answers hit tests
  // before this is asked.
  std::optional<platform::types::UiElementInfo> hit_test(const display_tracker::AccessibilityHitTestRequest&) override {
    return std::nullopt;
  }

 private:
  std::weak_ptr<capture::CaptureState> state_;
  std::shared_ptr<capture::overlay::CaptureWindows> windows_;
  std::shared_ptr<const CaptureWindowLabels> labels_;
  EmitTo emit_to_;
};

}  // namespace

std::shared_ptr<display_tracker::CaptureDesktop> make_shell_capture_desktop(
    std::weak_ptr<capture::CaptureState> state, std::shared_ptr<capture::overlay::CaptureWindows> windows,
    std::shared_ptr<const CaptureWindowLabels> labels, EmitTo emit_to) {
  return std::make_shared<ShellCaptureDesktop>(std::move(state), std::move(windows), std::move(labels),
                                               std::move(emit_to));
}

}  // namespace velmora::capture::linux
