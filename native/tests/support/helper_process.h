#pragma once
// Runs the built velmora-native as a child process and collects what it wrote.

#include <string>
#include <utility>
#include <vector>

namespace velmora::native::testing {

struct HelperRun {
  std::string out;
  int status = -1;  // exit status, or -1 when the process did not exit normally
};

struct HelperOptions {
  std::string input = {};  // written to standard input, then closed
  std::vector<std::pair<std::string, std::string>> env = {};  // set (empty value: unset) in the child
  std::string error_path = {};  // when set, the child's standard error goes to this file
  bool close_output = false;    // the child's standard output has no reader from the start
};

HelperRun run_helper(const std::vector<std::string>& arguments, const HelperOptions& options = {});
// The same with another build of the helper (the one with the pattern camera).
HelperRun run_helper_binary(const std::string& binary, const std::vector<std::string>& arguments,
                            const HelperOptions& options = {});

}  // namespace velmora::native::testing
