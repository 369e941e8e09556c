/*
 * Parses strict semantic versions and orders them by precedence. Parsing peels the text from the
 * right, first the build part, then the pre-release, and what is left must be three numbers.
 * Pre-release identifiers stay text, and precedence relies on the parser having refused leading
 * zeros in numeric ones.
 */
#include "lifecycle/updater/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace velmora::lifecycle::updater {

namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::optional<std::uint64_t> numeric(std::string_view text) {
  // "0" passes but "01" does not. A number too large for 64 bits makes from_chars report an error
  // and gives none, so it never wraps round.
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    // Empty parts are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty part.
    // The callers depend on this to refuse doubled, leading and trailing dots.
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  // The build part goes first because it may contain dashes: in "1.0.0+a-b" a search for '-' would
  // otherwise find a pre-release. It is checked and then dropped.
  if (std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    for (std::string_view part : split(text.substr(plus + 1), '.'))
      if (!identifier_chars(part)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::string_view pre;
  // Tells "1.0.0-", refused for its empty identifier, from "1.0.0", which has no pre-release at
  // all.
  bool has_pre = false;
  if (std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    has_pre = true;
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  SemanticVersion version;
  auto major = numeric(core[0]);
  auto minor = numeric(core[1]);
  auto patch = numeric(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  if (has_pre) {
    for (std::string_view part : split(pre, '.')) {
      if (!identifier_chars(part)) return std::nullopt;
      if (all_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
      version.prerelease.emplace_back(part);
    }
  }
  return version;
}

std::strong_ordering precedence(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above every pre-release of the same version.
  if (a.prerelease.empty() != b.prerelease.empty())
    return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  std::size_t shared = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < shared; ++i) {
    const std::string& x = a.prerelease[i];
    const std::string& y = b.prerelease[i];
    bool x_num = all_digits(x);
    bool y_num = all_digits(y);
    if (x_num && y_num) {
      // Compared as numbers without overflow: no leading zeros, so length first.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      // With equal lengths, text order is number order. For rc.9 against rc.10 the length has
      // already decided, where plain text order would put "10" before "9".
      if (auto c = x <=> y; c != 0) return c;
    } else if (x_num != y_num) {
      // A numeric identifier ranks below one with letters or dashes, so 1.0.0-1 comes before
      // 1.0.0-alpha.
      return x_num ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x <=> y; c != 0) {
      return c;
    }
  }
  // All shared identifiers are equal, so the longer list ranks higher: 1.0.0-alpha comes before
  // 1.0.0-alpha.1.
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace velmora::lifecycle::updater
