#include "screenshot/clipboard_owner.h"

namespace velmora::native::screenshot {

std::vector<std::string> served_targets(const ClipboardItem& item) {
  std::vector<std::string> targets{"TARGETS", "TIMESTAMP"};
  for (const auto& r : item.representations) targets.push_back(r.type);
  return targets;
}

}  // namespace velmora::native::screenshot
