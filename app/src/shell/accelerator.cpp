/*
 * Parses a shortcut text into a modifier bit set and one X keysym name. parse_accelerator cuts the
 * text at each "+", then looks tokens up in lower case, first as modifiers and then as keys. The
 * position of a token decides what it may be: a modifier anywhere but last, a key only at the end.
 * The first token that breaks this decides which error is returned.
 */
#include "shell/accelerator.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::shell {
namespace {

// Changes only ASCII letters, whatever the locale; bytes of other characters pass through and then
// match no table entry.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<std::uint8_t> modifier_of(const std::string& token) {
  static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 12> table{{
      {"shift", kShift},
      {"control", kControl},
      {"ctrl", kControl},
      {"commandorcontrol", kControl},
      {"cmdorctrl", kControl},
      {"alt", kAlt},
      {"option", kAlt},
      {"super", kSuper},
      {"command", kSuper},
      {"cmd", kSuper},
      {"meta", kSuper},
      {"win", kSuper},
  }};
  for (const auto& [name, bit] : table) {
    if (name == token) return bit;
  }
  return std::nullopt;
}

std::optional<std::string> key_of(std::string_view token) {
  std::string name = lower(token);
  if (name.size() == 1) {
    char c = name[0];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return name;
    // "+" is not in this table because it separates tokens; parse_accelerator passes that key on
    // as the word "plus".
    static constexpr std::array<std::pair<char, std::string_view>, 11> punctuation{{
        {'-', "minus"}, {'=', "equal"}, {',', "comma"}, {'.', "period"}, {'/', "slash"}, {';', "semicolon"},
        {'\'', "apostrophe"}, {'[', "bracketleft"}, {']', "bracketright"}, {'\\', "backslash"}, {'`', "grave"},
    }};
    for (const auto& [ch, keysym] : punctuation) {
      if (ch == c) return std::string(keysym);
    }
    return std::nullopt;
  }
  // "f" alone was already taken as a letter above. Other short names starting with "f" can be
  // refused here, since no entry of the named table begins with that letter.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int n = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return std::nullopt;
      n = n * 10 + (name[i] - '0');
    }
    // The check on the first digit refuses padded forms: "f5" gives "F5", but "f05" is refused
    // although its number is in range.
    if (n >= 1 && n <= 24 && name[1] != '0') return "F" + std::to_string(n);
    return std::nullopt;
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 21> named{{
      {"space", "space"},       {"enter", "Return"},   {"return", "Return"},  {"escape", "Escape"},
      {"esc", "Escape"},        {"tab", "Tab"},        {"backspace", "BackSpace"}, {"delete", "Delete"},
      {"insert", "Insert"},     {"home", "Home"},      {"end", "End"},        {"pageup", "Prior"},
      {"pagedown", "Next"},     {"up", "Up"},          {"down", "Down"},      {"left", "Left"},
      {"right", "Right"},       {"printscreen", "Print"}, {"print", "Print"}, {"plus", "plus"},
      {"minus", "minus"},
  }};
  for (const auto& [token_name, keysym] : named) {
    if (token_name == name) return std::string(keysym);
  }
  return std::nullopt;
}

}  // namespace

const char* message(AcceleratorError error) {
  switch (error) {
    case AcceleratorError::empty: return "The shortcut is empty.";
    case AcceleratorError::unknown_token: return "The shortcut names a key that does not exist.";
    case AcceleratorError::no_key: return "The shortcut has modifiers but no key.";
    case AcceleratorError::several_keys: return "The shortcut names more than one key.";
  }
  return "The shortcut is not valid.";
}

std::expected<Accelerator, AcceleratorError> parse_accelerator(std::string_view text) {
  if (text.empty()) return std::unexpected(AcceleratorError::empty);
  std::vector<std::string_view> tokens;
  std::string_view rest = text;
  bool plus_key = false;
  // "Control++" and "+" name the plus key itself.
  if (rest == "+") {
    plus_key = true;
    rest = {};
  } else if (rest.ends_with("++")) {
    // Only the last two characters go, the separator and the key: "Control++" leaves "Control".
    // "++" leaves nothing and so means the plus key alone, while "Control+++" leaves "Control+",
    // whose empty last part is refused below.
    plus_key = true;
    rest.remove_suffix(2);
  }
  if (!rest.empty()) {
    std::size_t start = 0;
    while (true) {
      std::size_t plus = rest.find('+', start);
      // Empty parts are kept as tokens, so that "Control+" or "A++B" fails in the loop below
      // instead of being quietly mended.
      tokens.push_back(rest.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
      if (plus == std::string_view::npos) break;
      start = plus + 1;
    }
  }
  if (plus_key) tokens.push_back("plus");

  Accelerator accelerator;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    std::string_view token = tokens[i];
    if (token.empty()) return std::unexpected(AcceleratorError::unknown_token);
    bool last = i + 1 == tokens.size();
    auto modifier = modifier_of(lower(token));
    if (!last) {
      if (modifier) {
        // Bits are combined with OR, so a repeated modifier such as "Ctrl+Control+A" has no
        // further effect.
        accelerator.modifiers |= *modifier;
        continue;
      }
      // A real key before the end means more than one key, as in "A+B"; "Foo+A" fails on the
      // unknown name instead.
      return std::unexpected(key_of(token) ? AcceleratorError::several_keys : AcceleratorError::unknown_token);
    }
    // The text ends in a modifier, as "Control+Shift" does, or "Shift" alone.
    if (modifier) return std::unexpected(AcceleratorError::no_key);
    auto key = key_of(token);
    if (!key) return std::unexpected(AcceleratorError::unknown_token);
    accelerator.keysym_name = *key;
  }
  return accelerator;
}

}  // namespace velmora::shell
