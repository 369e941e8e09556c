#pragma once
// The X11 side of an automatic scroll step: the pointer and the window stack
// through XCB, the wheel click through XTest. Each call is short; any thread.

#include <functional>
#include <memory>
#include <mutex>

#include "capture/scrolling/auto_scroll.h"

namespace velmora::capture::scrolling::linux {

class X11ScrollInput final : public ScrollInput {
 public:
  // `trusted` answers whether the accessibility bus is reachable.
  explicit X11ScrollInput(std::function<bool()> trusted);
  ~X11ScrollInput() override;

  bool trusted() override;
  bool can_post() override;
  std::optional<ScrollPoint> pointer() override;
  std::optional<std::vector<StackedWindow>> windows_front_to_back() override;
  bool post_wheel(ScrollDirection direction) override;

  struct Connections;

 private:
  std::function<bool()> trusted_;
  std::mutex mutex_;
  std::unique_ptr<Connections> connections_;  // guarded by mutex_; opened on first use
  Connections* connections();
};

}  // namespace velmora::capture::scrolling::linux
