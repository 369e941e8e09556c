#pragma once
// What the interaction recorder needs of the window system: the pointer now,
// counts of button presses, and a monitor of button and key presses anywhere
// on the screen. The X11 implementation lives in linux/input; tests use a fake.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "recording/interaction_event.h"
#include "recording/interaction_shortcut_privacy.h"

namespace velmora::native::recording {

struct GlobalPoint {
  double x = 0;  // root-window pixels, origin top-left, y downwards
  double y = 0;
  bool operator==(const GlobalPoint&) const = default;
};

struct PointerReading {
  GlobalPoint location;
  std::array<bool, 3> pressed{};  // left, right, other
};

// Called on the monitor's own thread. A button press comes with where the
// pointer was (nothing when that could not be asked) and the button's press
// counter once this press is counted: the press is then told apart from the
// ones press_counters() shows, however late either side looks.
struct InteractionInputHandlers {
  std::function<void(InteractionMouseButton, std::optional<GlobalPoint>, std::uint32_t press_count)> button_pressed;
  std::function<void(std::uint16_t key_code, const KeyModifiers&, bool is_repeat)> key_pressed;
};

class InteractionInput {
 public:
  virtual ~InteractionInput() = default;

  // Nothing when the display cannot be asked.
  virtual std::optional<PointerReading> pointer() = 0;
  // Presses of left, right and other buttons seen by the monitor so far, each
  // counted before its handler runs; they wrap around and only their changes
  // mean anything. Without a monitor they stand still.
  virtual std::array<std::uint32_t, 3> press_counters() = 0;
  // False when no monitor can be installed. Key codes are PC key positions
  // (evdev codes).
  virtual bool start_monitor(bool buttons, bool keys, InteractionInputHandlers handlers) = 0;
  // No handler runs once this returns.
  virtual void stop_monitor() = 0;
  // Whether keyboard input is shielded from other programs right now.
  virtual bool secure_input() = 0;
};

}  // namespace velmora::native::recording
