#pragma once
// Which of the shell's own operations ("plugin:<group>|<operation>") a page may
// call, by the label of its window. The application's commands are not subject
// to this list; only the shell's window, dialog and event operations are.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::shell {

// Shell-style glob: '*' matches any run of characters (also none), every other
// character matches itself.
bool glob_match(std::string_view pattern, std::string_view text);

struct AccessGrant {
  std::string key;                          // "plugin:window|close"
  std::vector<std::string> window_patterns;  // "pin-*", "coordinator"
};

class AccessList {
 public:
  AccessList() = default;
  explicit AccessList(std::vector<AccessGrant> grants) : grants_(std::move(grants)) {}

  // Refuses with "Command <key> not allowed by ACL" unless a grant of `key`
  // matches `window_label` and the page comes from the application's origin.
  std::expected<void, std::string> check(std::string_view key, std::string_view window_label,
                                         bool from_app_origin) const;

 private:
  std::vector<AccessGrant> grants_;
};

}  // namespace velmora::shell
