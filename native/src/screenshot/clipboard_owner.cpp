/*
 * Lists the targets offered for an item and supplies the default pending publication, which
 * prepares nothing and forwards to its owner.
 */
#include "screenshot/clipboard_owner.h"

namespace velmora::native::screenshot {

std::vector<std::string> served_targets(const ClipboardItem& item) {
  std::vector<std::string> targets{"TARGETS", "TIMESTAMP"};
  for (const auto& r : item.representations) targets.push_back(r.type);
  return targets;
}

namespace {

class Deferred final : public PendingPublication {
 public:
  explicit Deferred(const ClipboardOwner& owner) : owner_(owner) {}
  std::expected<void, ClipboardOwnerError> publish(const ClipboardItem& item) override { return owner_.publish(item); }

 private:
  // A plain reference: the owner must outlive each publication begun from it.
  const ClipboardOwner& owner_;
};

}  // namespace

std::unique_ptr<PendingPublication> ClipboardOwner::begin() const { return std::make_unique<Deferred>(*this); }

}  // namespace velmora::native::screenshot
