// The media server's reading of a fragmented MP4 into the movie it serves,
// then every served byte read back.
#include <algorithm>
#include <array>

#include "fuzz_target.h"
#include "shell/mp4_relayout.h"

VELMORA_FUZZ_TARGET(media_layout) {
  const auto file = [input](std::uint64_t offset, std::span<std::uint8_t> into) {
    if (offset > input.size() || into.size() > input.size() - offset) return false;
    std::copy_n(input.data() + offset, into.size(), into.data());
    return true;
  };
  const auto layout = velmora::shell::mp4_relayout::plan(file, input.size());
  if (!layout) return;
  std::array<std::uint8_t, 4096> chunk{};
  for (std::uint64_t at = 0; at < layout->size;) {
    const auto read = layout->read(file, at, chunk);
    if (!read || *read == 0) return;
    at += *read;
  }
}
