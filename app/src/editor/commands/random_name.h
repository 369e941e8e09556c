#pragma once
// The random part of the hidden names the editor creates beside a user's
// destination (temporary copies, staging folders). The name is always created
// exclusively, so the randomness only has to make a collision unlikely, not
// impossible.

#include <string>

namespace velmora::editor::commands {

// Six characters of [A-Za-z0-9] from the kernel's random source.
std::string random_name_part();

}  // namespace velmora::editor::commands
