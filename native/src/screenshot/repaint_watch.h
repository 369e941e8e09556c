#pragma once
// Drawing on the screen, watched from before frozen frames are grabbed.
// Without a compositing manager, what a window just hidden uncovered is
// repainted by each application at its own pace; frames grabbed while that
// goes on show the window half gone.

namespace velmora::native::screenshot {

class RepaintWatch {
 public:
  virtual ~RepaintWatch() = default;
  // Returns once nothing has been drawn for the watch's quiet time, or its
  // time is up. True when nothing was drawn since the watch began or this was
  // last called, so that pixels grabbed in between are still the screen's;
  // true at once when the time was already up at the last call.
  virtual bool unchanged_once_quiet() = 0;
};

}  // namespace velmora::native::screenshot
