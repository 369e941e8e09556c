/*
 * Turns command-line arguments into start-up choices: whether the coordinator is shown, and the
 * test hooks, which stay at their defaults unless the given variable is exactly "1". Malformed or
 * out-of-range numbers count as no value.
 */
#include "startup/start_flags.h"

#include <charconv>

namespace velmora::startup {

// Null entries are skipped first, since a string_view must not be built from a null pointer.
bool show_coordinator_flag(std::span<const char* const> arguments) {
  for (const char* argument : arguments) {
    if (argument != nullptr && std::string_view(argument) == "--show-coordinator") return true;
  }
  return false;
}

namespace {

constexpr std::string_view kWarmOverlaySeconds = "--warm-overlay-seconds=";
constexpr std::string_view kReadinessMs = "--capture-readiness-ms=";

std::optional<int> number_in(std::string_view text, int low, int high) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "90s" stops at the "s" and is rejected, as are an empty
  // text and a value too large for int.
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

std::optional<std::chrono::seconds> seconds_in(std::string_view text) {
  // Both bounds are allowed: 1 and 3600 pass, 0 and 3601 don't.
  auto value = number_in(text, 1, 3600);
  if (!value) return std::nullopt;
  return std::chrono::seconds(*value);
}

std::optional<std::chrono::milliseconds> milliseconds_in(std::string_view text) {
  auto value = number_in(text, 100, 60'000);
  if (!value) return std::nullopt;
  return std::chrono::milliseconds(*value);
}

}  // namespace

TestHooks test_hooks(std::span<const std::string> arguments, const std::optional<std::string>& variable) {
  TestHooks hooks;
  // An absent variable also differs from "1".
  if (variable != "1") return hooks;
  for (const std::string& argument : arguments) {
    // Once set, the flag stays set; for the two numbers below, the last occurrence decides.
    hooks.automation = hooks.automation || argument == "--automation";
    hooks.mock_capture_devices = hooks.mock_capture_devices || argument == "--mock-capture-devices";
    if (std::string_view(argument).starts_with(kWarmOverlaySeconds)) {
      hooks.warm_overlay_lifetime = seconds_in(std::string_view(argument).substr(kWarmOverlaySeconds.size()));
    }
    if (std::string_view(argument).starts_with(kReadinessMs)) {
      hooks.readiness_limit = milliseconds_in(std::string_view(argument).substr(kReadinessMs.size()));
    }
  }
  return hooks;
}

}  // namespace velmora::startup
