// The strict JSON reader (both duplicate rules), the writer on what it read,
// and Base64, which carries every command-line request.
#include <cstdlib>

#include "core/base64.h"
#include "core/json.h"
#include "fuzz_target.h"

VELMORA_FUZZ_TARGET(json) {
  using namespace velmora::core;
  const std::string_view text = velmora::fuzz::as_text(input);
  (void)base64::decode(text);
  for (auto duplicates : {json::Duplicates::refuse, json::Duplicates::keep_last}) {
    auto value = json::parse(text, duplicates);
    if (!value) continue;
    // What was read writes, and reads back as the same value.
    auto written = json::write(*value);
    if (!written) continue;  // strings that are not UTF-8 are refused by the writer
    auto again = json::parse_strict(*written);
    if (!again || *again != *value) std::abort();
    (void)json::write(json::sorted_copy(*value), {.keys = json::KeyOrder::sorted, .indent = 2});
  }
}
