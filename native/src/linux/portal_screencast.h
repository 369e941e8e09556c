#pragma once
// A stream of one monitor through the desktop's ScreenCast portal
// (org.freedesktop.portal.ScreenCast): CreateSession, SelectSources,
// Start (the desktop may ask the person in either), OpenPipeWireRemote. The grant
// is asked to persist until revoked, and a restore token the portal gave
// before is handed back, so a later recording asks nothing.
//
// The pointer: where the recording wants its positions and the portal offers
// the metadata cursor mode (AvailableCursorModes), that mode, in which the
// stream describes the pointer beside the pictures instead of drawing it in
// (the reader then draws it when the pointer is to be seen); otherwise the
// embedded mode or the hidden one, and no positions.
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
  bool show_pointer = true;        // the pointer to be seen in the frames
  bool pointer_positions = false;  // the pointer's positions wanted beside the frames
  std::string restore_token{};  // from an earlier grant; empty for none
  std::chrono::milliseconds limit{120'000};  // the person may take a while to choose
  // Readable to give up (linux/portal_request.h): the pending request is
  // closed and the portal's session with it. Not owned; -1 for none.
  int abandon_fd = -1;
};

// The cursor mode SelectSources asks for, of the portal's `available` ones
// (1 hidden, 2 embedded, 4 metadata): metadata where positions are wanted
// and offered, otherwise embedded when the pointer is to be seen, hidden when not.
std::uint32_t screencast_cursor_mode(std::uint32_t available, bool pointer_positions, bool show_pointer);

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
  // Whether the stream is in the metadata cursor mode: the positions come
  // with the buffers, and the pictures hold no pointer.
  bool pointer_metadata() const { return pointer_metadata_; }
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
  bool pointer_metadata_ = false;
  bool abandoned_ = false;  // given up in the portal's dialog: the session is closed without waiting
};

}  // namespace velmora::native::linux_platform
