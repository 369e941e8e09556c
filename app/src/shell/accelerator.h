#pragma once
// Accelerators as the settings store them ("Control+Shift+A", "Alt+F5"): tokens
// joined by "+", modifiers first, exactly one key last.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velmora::shell {

enum Modifier : std::uint8_t {
  kShift = 1 << 0,
  kControl = 1 << 1,
  kAlt = 1 << 2,
  kSuper = 1 << 3,
};

struct Accelerator {
  std::uint8_t modifiers = 0;
  std::string keysym_name;  // the X keysym name of the key: "a", "F5", "Print", "Return"
  bool operator==(const Accelerator&) const = default;
};

enum class AcceleratorError { empty, unknown_token, no_key, several_keys };

const char* message(AcceleratorError error);

// Case-insensitive tokens. "Command" and "Super" mean the Super key here;
// "CommandOrControl" means Control. A key without modifiers is allowed.
std::expected<Accelerator, AcceleratorError> parse_accelerator(std::string_view text);

}  // namespace velmora::shell
