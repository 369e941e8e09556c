#include "cli/front_main.h"

#include <string>
#include <vector>

#include "cli/command_parser.h"
#include "cli/error_conversion.h"
#include "cli/program_handoff.h"
#include "core/log.h"

namespace velmora::native::cli {

void front_main(int argc, char** argv) {
  core::log::set_program("velmora-native");
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  if (auto family = family_of(arguments)) hand_to_family_program(*family, argv);
  // Only a line that does not parse has no family; its rejection is worded as
  // every program words it.
  answer_and_exit(error_execution(parse_command(arguments).error()));
}

}  // namespace velmora::native::cli
