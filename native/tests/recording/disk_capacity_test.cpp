/*
 * Checks how the cache folder is chosen from the environment and that the capacity service answers
 * even when that folder does not exist. The choice runs on a lookup over a map, so those cases
 * leave the process environment alone. The service test sets the real XDG_CACHE_HOME and has to
 * put it back.
 */
#include <gtest/gtest.h>

#include <map>

#include "recording/recording_disk_capacity_service.h"

namespace velmora::native::recording {
namespace {

TEST(DiskCapacity, CacheFolderChoice) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string folder;
  };
  const Case cases[] = {
      {"XDG cache folder", {{"XDG_CACHE_HOME", "/x/cache"}, {"HOME", "/home/u"}}, "/x/cache"},
      {"a relative XDG folder is ignored", {{"XDG_CACHE_HOME", "cache"}, {"HOME", "/home/u"}}, "/home/u/.cache"},
      {"empty XDG folder", {{"XDG_CACHE_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.cache"},
      {"no home: the temporary folder", {{"TMPDIR", "/var/tmp"}}, "/var/tmp"},
      {"nothing at all", {}, "/tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cache_folder([&](const char* name) -> std::optional<std::string> {
                auto it = c.env.find(name);
                if (it == c.env.end()) return std::nullopt;
                return it->second;
              }),
              c.folder);
  }
}

TEST(DiskCapacity, ACacheFolderNotMadeYetStillNamesItsVolume) {
  const char* old = std::getenv("XDG_CACHE_HOME");
  // Copied before setenv(), which may invalidate the text that getenv() pointed to.
  std::string saved = old ? old : "";
  setenv("XDG_CACHE_HOME", "/tmp/velmora-no-such-folder/a/b", 1);
  auto bytes = blocking::StatvfsDiskCapacityService().available_bytes();
  // Restored before the check, and removed if it was not set, so a failure leaves nothing behind
  // for later tests.
  if (old) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CACHE_HOME");
  EXPECT_TRUE(bytes.has_value());
}

}  // namespace
}  // namespace velmora::native::recording
