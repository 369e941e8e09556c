// The helper's command line: the input split at NUL bytes into arguments.
#include <string>
#include <vector>

#include "cli/command_parser.h"
#include "fuzz_target.h"

VELMORA_FUZZ_TARGET(command_line) {
  std::vector<std::string> arguments;
  std::string_view rest = velmora::fuzz::as_text(input);
  while (!rest.empty() && arguments.size() < 16) {
    const auto end = rest.find('\0');
    arguments.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  (void)velmora::native::cli::parse_command(arguments);
}
