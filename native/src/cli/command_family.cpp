/*
 * Maps a command or a raw argument list to its family, and a family to its program name and
 * start-up variables. A list is parsed in full to learn its family, so a known word with wrong
 * flags has none.
 */
#include "cli/command_family.h"

#include <type_traits>

namespace velmora::native::cli {

using enum CommandFamily;

CommandFamily family_of(const NativeCommand& command) {
  return std::visit([](const auto& c) { return family_of_command<std::decay_t<decltype(c)>>; }, command);
}

std::optional<CommandFamily> family_of(std::span<const std::string> arguments) {
  // The parser has no form for this word, so without this line a lone "capture-worker" would have
  // no family.
  if (arguments.size() == 1 && arguments[0] == "capture-worker") return screen;
  auto command = parse_command(arguments);
  if (!command) return std::nullopt;
  return family_of(*command);
}

std::span<const EnvironmentDefault> environment_defaults(CommandFamily family) {
  // Static storage, because the returned span points into this array after the call has ended.
  static constexpr EnvironmentDefault kText[] = {{"OMP_THREAD_LIMIT", "1"}};
  if (family == text) return kText;
  return {};
}

std::string program_name(CommandFamily family) {
  switch (family) {
    case screen: return "velmora-native-screen";
    case devices: return "velmora-native-devices";
    case clipboard: return "velmora-native-clipboard";
    case share: return "velmora-native-share";
    case text: return "velmora-native-text";
    case qr: return "velmora-native-qr";
    case translation: return "velmora-native-translation";
    case media: return "velmora-native-media";
    case narration: return "velmora-native-narration";
    case edit: return "velmora-native-edit";
    case captions: return "velmora-native-captions";
    case record: return "velmora-native-record";
  }
  // Reached only by a value outside the enumerators.
  return "velmora-native-screen";
}

}  // namespace velmora::native::cli
