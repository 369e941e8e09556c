#pragma once
// The X11 CLIPBOARD owner. X keeps no clipboard data itself: the owner serves
// it on request. publish() therefore forks a detached owner process that holds
// the item and answers requestors until another client takes the clipboard or
// the X server goes away; it outlives the helper and the app. The owner runs
// in a session of its own (setsid) with its streams on /dev/null, every
// descriptor but its two pipes closed and SIGTERM, SIGINT, SIGHUP and SIGQUIT
// at their defaults;
// it serves TARGETS, TIMESTAMP and each type of the item, large data by INCR.

#include "screenshot/clipboard_owner.h"

namespace velmora::native::linux_platform {

class XcbClipboardOwner final : public screenshot::ClipboardOwner {
 public:
  // Returns only after the detached owner holds the selection (or failed to),
  // so a paste right after the helper's reply sees the new item.
  std::expected<void, screenshot::ClipboardOwnerError> publish(const screenshot::ClipboardItem& item) const override;
  // Forks the owner at once: it connects to the display and makes its window
  // while the caller builds the item, which then crosses a socket to it.
  std::unique_ptr<screenshot::PendingPublication> begin() const override;
};

}  // namespace velmora::native::linux_platform
