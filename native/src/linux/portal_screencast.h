#pragma once
// A stream of one monitor through the desktop's ScreenCast portal
// (org.freedesktop.portal.ScreenCast): CreateSession, SelectSources,
// Start (where the desktop may ask the person), OpenPipeWireRemote. The grant
// is asked to persist until revoked, and a restore token the portal gave
// before is handed back, so a later recording asks nothing.
//
// The cast lives as long as the object: its destruction closes the portal's
// session, which ends the stream.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "linux/portal_request.h"
#include "linux/screencast_monitor.h"

namespace velmora::native::linux_platform {

struct ScreenCastRequest {
  bool show_pointer = true;   // the pointer drawn into the frames (the portal's embedded cursor mode)
  std::string restore_token;  // from an earlier grant; empty for none
  std::chrono::milliseconds limit{120'000};  // the person may take a while to choose
};

class ScreenCast {
 public:
  static PortalResult<std::unique_ptr<ScreenCast>> open(const ScreenCastRequest& request);
  ~ScreenCast();
  ScreenCast(const ScreenCast&) = delete;
  ScreenCast& operator=(const ScreenCast&) = delete;

  // A connection to PipeWire that reaches only the granted stream.
  core::UniqueFd take_remote() { return std::move(remote_); }
  std::uint32_t node() const { return node_; }
  // Where the portal says the shared monitor is (linux/screencast_monitor.h).
  const ScreenCastStreamGeometry& geometry() const { return geometry_; }
  // What to hand back next time; empty when the portal gave none.
  const std::string& restore_token() const { return restore_token_; }

 private:
  ScreenCast(PortalBus bus, std::string session) : bus_(std::move(bus)), session_(std::move(session)) {}

  PortalBus bus_;
  std::string session_;
  core::UniqueFd remote_;
  std::uint32_t node_ = 0;
  ScreenCastStreamGeometry geometry_;
  std::string restore_token_;
};

}  // namespace velmora::native::linux_platform
