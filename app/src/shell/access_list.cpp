/*
 * Decides whether a window may call an operation, by comparing its label with the glob patterns
 * granted for that key; whatever no grant matches is refused.
 */
#include "shell/access_list.h"

namespace velmora::shell {

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point: linear in practice, and no
  // recursion depth that a long label could blow.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Let the latest star take one more character and try again. For "a*bc" on "abbc", "c" fails
      // at index 2, so matching resumes there with "b" and succeeds.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::expected<void, std::string> AccessList::check(std::string_view key, std::string_view window_label,
                                                   bool from_app_origin) const {
  if (from_app_origin) {
    for (const AccessGrant& grant : grants_) {
      // Several grants may share a key; their patterns add up.
      if (grant.key != key) continue;
      for (const std::string& pattern : grant.window_patterns) {
        if (glob_match(pattern, window_label)) return {};
      }
    }
  }
  return std::unexpected("Command " + std::string(key) + " not allowed by ACL");
}

}  // namespace velmora::shell
