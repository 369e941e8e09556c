// The Linux answers: Xlib for the display, the AT-SPI trust check, a PulseAudio
// source listing, the V4L2 device nodes and the portals' permission store.

#include <X11/Xlib.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <pulse/pulseaudio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "settings/permissions/linux/atspi_trust.h"
#include "settings/permissions/linux/portal_permission_store.h"
#include "core/unique_fd.h"
#include "settings/permissions/permission_sources.h"

namespace velmora::settings::permissions {

namespace {

// Written by the PulseAudio callbacks and read by the loop in probe_microphone(). The callbacks
// run inside pa_mainloop_iterate on the same thread, so plain fields are enough.
struct PulseProbe {
  bool ready = false;
  bool failed = false;
  bool listed = false;
  // Counts real inputs only; monitors of outputs are left out.
  int sources = 0;
};

// Without a connection that became ready the answer is not_determined. Once ready, a listing that
// did not finish or that holds no real input gives restricted, and one or more inputs give
// granted.
PermissionStatus probe_microphone() {
  // Declared before the context so that it is destroyed after it; the context uses the loop's API
  // until its last reference goes.
  std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(), pa_mainloop_free);
  if (!loop) return PermissionStatus::not_determined;
  std::unique_ptr<pa_context, decltype(&pa_context_unref)> context(
      pa_context_new(pa_mainloop_get_api(loop.get()), "velmora"), pa_context_unref);
  if (!context) return PermissionStatus::not_determined;
  PulseProbe probe;
  pa_context_set_state_callback(
      context.get(),
      [](pa_context* c, void* data) {
        auto* p = static_cast<PulseProbe*>(data);
        auto state = pa_context_get_state(c);
        if (state == PA_CONTEXT_READY) p->ready = true;
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) p->failed = true;
      },
      &probe);
  // NOAUTOSPAWN keeps the question from starting a sound server that is not running.
  if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return PermissionStatus::not_determined;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  pa_operation* listing = nullptr;
  while (std::chrono::steady_clock::now() < deadline && !probe.failed && !probe.listed) {
    // The 0 means do not block, so the deadline is tested on each round; the short sleep below
    // keeps the loop from spinning.
    if (pa_mainloop_iterate(loop.get(), 0, nullptr) < 0) break;
    // The listing can be requested only on a ready context, and the null test makes sure it is
    // requested once.
    if (probe.ready && listing == nullptr) {
      listing = pa_context_get_source_info_list(
          context.get(),
          [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* p = static_cast<PulseProbe*>(data);
            // A nonzero eol ends the listing and carries no source: positive at the end of the
            // list, negative on an error.
            if (eol != 0) {
              p->listed = true;
              return;
            }
            // A monitor source records what an output plays, so a machine with speakers and no
            // microphone still counts zero.
            if (info != nullptr && info->monitor_of_sink == PA_INVALID_INDEX) ++p->sources;
          },
          &probe);
      if (listing == nullptr) break;
    }
    ::usleep(5000);
  }
  if (listing != nullptr) pa_operation_unref(listing);
  // Disconnecting can run the state callback once more, which marks the probe as failed; the
  // results below do not look at that field.
  pa_context_disconnect(context.get());
  if (!probe.ready) return PermissionStatus::not_determined;
  if (!probe.listed) return PermissionStatus::restricted;
  return probe.sources > 0 ? PermissionStatus::granted : PermissionStatus::restricted;
}

// One capture device that opens is enough for granted. Otherwise a node refused for lack of rights
// gives denied, and no usable node at all gives restricted.
PermissionStatus probe_camera() {
  bool refused = false;
  std::error_code ec;
  // With the error code, a /dev that cannot be opened gives an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with("video")) continue;
    core::UniqueFd fd(::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
      // Only remembered, because a later node may still open and settle the answer as granted.
      if (errno == EACCES || errno == EPERM) refused = true;
      continue;
    }
    v4l2_capability caps{};
    if (::ioctl(fd.get(), VIDIOC_QUERYCAP, &caps) != 0) continue;
    // capabilities describes the whole device and device_caps this one node. A webcam's metadata
    // node would otherwise pass as a capture node because its sibling captures.
    std::uint32_t kinds = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
    if ((kinds & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0) return PermissionStatus::granted;
  }
  return refused ? PermissionStatus::denied : PermissionStatus::restricted;
}

class LinuxPermissionSources final : public PermissionSources {
 public:
  bool display_reachable() override {
    // A null name makes Xlib use the DISPLAY variable. The connection is opened only for the test
    // and closed at once.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
  }
  bool accessibility_bus_reachable() override { return settings::permissions::linux_platform::AtspiTrust().trusted(); }
  PermissionStatus microphone() override { return probe_microphone(); }
  PermissionStatus camera() override { return probe_camera(); }
  PermissionStatus screenshot_grant() override {
    // A running store answers in milliseconds; one started for the call, in well under this.
    return stored_screenshot_grant(std::chrono::milliseconds(500));
  }
};

}  // namespace

std::shared_ptr<PermissionSources> make_linux_permission_sources() { return std::make_shared<LinuxPermissionSources>(); }

}  // namespace velmora::settings::permissions
