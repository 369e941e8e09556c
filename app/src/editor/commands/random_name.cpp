/*
 * Fills six bytes from the kernel's getrandom, going on after short reads and interrupts, and maps
 * each byte to one letter or digit.
 */
#include "editor/commands/random_name.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <string_view>

namespace velmora::editor::commands {

std::string random_name_part() {
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<unsigned char, 6> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // the zero bytes left still give a name; the exclusive create decides
    }
    got += static_cast<std::size_t>(n);
  }
  std::string out;
  // The remainder by 62 keeps the index inside the alphabet: byte 200 gives 14, the letter o.
  for (unsigned char b : bytes) out += kAlphabet[b % kAlphabet.size()];
  return out;
}

}  // namespace velmora::editor::commands
