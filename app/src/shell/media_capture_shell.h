#pragma once
// What the release of the web views' camera and microphone needs of the
// desktop shell, beside DesktopShell. The installed shell implements both;
// `media_captures_of` finds this one. A shell without it cannot release any
// web view, so a handoff over its windows fails.

#include <functional>
#include <memory>
#include <string>

#include "shell/desktop_shell.h"

namespace velmora::shell {

// The capture devices a web view's page may hold.
enum class MediaCapture { camera, microphone };

class MediaCaptureShell {
 public:
  virtual ~MediaCaptureShell() = default;
  // Main thread only. Sets the capture state of web view `label`'s camera or
  // microphone to none, then runs `done` (the change is complete when the
  // setter returns); false, without running `done`, when there is no such
  // web view.
  virtual bool stop_media_capture(const std::string& label, MediaCapture device,
                                  const std::function<void()>& done) = 0;
};

inline MediaCaptureShell* media_captures_of(const std::shared_ptr<DesktopShell>& shell) {
  return dynamic_cast<MediaCaptureShell*>(shell.get());
}

}  // namespace velmora::shell
