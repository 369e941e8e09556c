/*
 * Checks shortcut texts, rewrites them in one fixed spelling and derives a form for comparing
 * them. validate_shortcut splits the text at each plus sign, reads the last part as the key and
 * the others as modifiers, and joins them again in the order of kModifiers. accelerator_identity
 * expects that output, since it recognizes only the key part and copies the modifiers as they
 * stand.
 */
#include "settings/accelerator.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::settings {

namespace {

// Only A to Z change, whatever the locale; bytes of other characters pass through untouched.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The number of a function key text "F<digits>" (either case of F), if it is one.
std::optional<unsigned> function_key_number(std::string_view key) {
  // A lone "F" is too short to be a function key and stays an ordinary letter.
  if (key.size() < 2 || (key[0] != 'F' && key[0] != 'f')) return std::nullopt;
  unsigned number = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    // Leading zeros may run long; only the value matters and it must stay small.
    number = number * 10 + static_cast<unsigned>(c - '0');
    // Stopping inside the loop also keeps the number from overflowing on long input: "F250" is
    // given up at 25, before the 0 is added.
    if (number > 24) return std::nullopt;
  }
  return number;
}

std::optional<std::string> canonical_key(std::string_view key) {
  if (key.size() == 1 && is_ascii_alnum(key[0])) return ascii_upper(key);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kNamedKeys{{
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"space", "Space"},
      {"enter", "Enter"},
      {"return", "Enter"},
      {"esc", "Escape"},
      {"escape", "Escape"},
  }};
  const std::string lower = ascii_lower(key);
  for (const auto& [name, canonical] : kNamedKeys) {
    if (lower == name) return std::string(canonical);
  }
  const auto number = function_key_number(key);
  // Zero passes function_key_number, so "F0" has to be refused here; the accepted range is F1 to
  // F24.
  if (number && *number >= 1) return ascii_upper(key);
  return std::nullopt;
}

// Modifiers in canonical order; the index is the modifier's place.
constexpr std::array<std::string_view, 4> kModifiers{"Alt", "Command", "Control", "Shift"};

std::optional<std::size_t> modifier_index(std::string_view part) {
  // The numbers returned below are positions in kModifiers, so the two have to change together.
  const std::string lower = ascii_lower(part);
  if (lower == "alt" || lower == "option") return 0;
  if (lower == "cmd" || lower == "command" || lower == "meta") return 1;
  if (lower == "ctrl" || lower == "control") return 2;
  if (lower == "shift") return 3;
  return std::nullopt;
}

std::vector<std::string_view> split_at_plus(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Running one step past the end stores the last part too. Neighbouring plus signs give an empty
  // part, which is neither key nor modifier, so "Ctrl++" is refused.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '+') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

std::expected<std::string, SettingsError> validate_shortcut(std::string_view text) {
  const auto invalid = std::unexpected(SettingsError::InvalidShortcut);
  const std::vector<std::string_view> parts = split_at_plus(text);
  // A key alone is not enough: at least one modifier is required.
  if (parts.size() < 2) return invalid;
  const auto key = canonical_key(parts.back());
  if (!key) return invalid;
  std::array<bool, kModifiers.size()> held{};
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto index = modifier_index(parts[i]);
    // Aliases share an index, so "Ctrl+Control+A" is refused as a repeated modifier.
    if (!index || held[*index]) return invalid;
    held[*index] = true;
  }
  // The order typed no longer matters: "shift+ctrl+f05" sets places 3 and 2 and comes out as
  // "Control+Shift+F05".
  std::string canonical;
  for (std::size_t i = 0; i < kModifiers.size(); ++i) {
    if (!held[i]) continue;
    canonical += kModifiers[i];
    canonical += '+';
  }
  canonical += *key;
  return canonical;
}

std::string accelerator_identity(std::string_view canonical) {
  const std::size_t plus = canonical.rfind('+');
  const std::string_view key = plus == std::string_view::npos ? canonical : canonical.substr(plus + 1);
  const auto number = function_key_number(key);
  if (!number) return std::string(canonical);
  // Keeps everything before the key, with its plus sign. For "Control+F05" that is 11 - 3 = 8
  // characters, "Control+", to which "F" and 5 are added.
  std::string identity(canonical.substr(0, canonical.size() - key.size()));
  identity += 'F';
  identity += std::to_string(*number);
  return identity;
}

}  // namespace velmora::settings
