#pragma once
// Reads a video stream of PipeWire in shared memory: the frames a ScreenCast
// portal's node sends, each handed over as 32-bit pixels with the channel
// order the stream negotiated, on PipeWire's own thread.
//
// With `cursor` set the stream asks for cursor metadata (linux/pipewire_cursor),
// which a portal in its metadata cursor mode fills; the cursor of a buffer is
// told before its frame, and also for buffers that bring no new picture.
//
// PipeWire is initialised once per process on the first reader. The frame
// callback must not destroy the reader; `lost` runs once when the stream ends
// or fails on its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/unique_fd.h"
#include "linux/pipewire_cursor.h"

namespace velmora::native::linux_platform {

struct PipeWirePixels {
  const std::uint8_t* data = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;
  bool rgb_order = false;  // R, G, B, X in memory; otherwise B, G, R, X
};

struct PipeWireReaderCallbacks {
  std::function<void(const PipeWirePixels&)> frame;
  std::function<void()> lost;
  std::function<void(const StreamCursor&)> cursor;
};

class PipeWireScreenReader {
 public:
  // Connects over `remote` (a portal's OpenPipeWireRemote) to `node` and
  // starts reading. Fails with the reason for the log.
  static std::unique_ptr<PipeWireScreenReader> open(core::UniqueFd remote, std::uint32_t node,
                                                    PipeWireReaderCallbacks callbacks, std::string& failure);
  // Stops the stream; no callback runs once it returns.
  ~PipeWireScreenReader();
  PipeWireScreenReader(const PipeWireScreenReader&) = delete;
  PipeWireScreenReader& operator=(const PipeWireScreenReader&) = delete;

  struct State;

 private:
  explicit PipeWireScreenReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace velmora::native::linux_platform
