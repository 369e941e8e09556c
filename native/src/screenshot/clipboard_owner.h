#pragma once
// Whoever serves the clipboard once the helper has put an item there.

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace velmora::native::screenshot {

// One type of one item, e.g. "image/png" with the encoded bytes.
struct ClipboardRepresentation {
  std::string type;
  std::string bytes;
  bool operator==(const ClipboardRepresentation&) const = default;
};

// One clipboard item: its representations in the order they are offered.
struct ClipboardItem {
  std::vector<ClipboardRepresentation> representations;
  bool operator==(const ClipboardItem&) const = default;
};

enum class ClipboardOwnerError { displayUnavailable, ownerNotStarted, ownershipRefused };

// The target names a requestor sees: TARGETS, TIMESTAMP, then the item's types.
std::vector<std::string> served_targets(const ClipboardItem& item);

// A publication begun before its item exists, so that what does not depend on
// the item (an owner process, its display connection) gets ready while the
// caller builds it. The clipboard is taken only in publish(), with the whole
// item; dropped unpublished, it leaves the clipboard as it was.
class PendingPublication {
 public:
  virtual ~PendingPublication() = default;
  // At most once.
  virtual std::expected<void, ClipboardOwnerError> publish(const ClipboardItem& item) = 0;
};

class ClipboardOwner {
 public:
  virtual ~ClipboardOwner() = default;
  // Takes the clipboard with the whole item, already built. Returns once the
  // item is served; the previous owner keeps serving when this fails.
  virtual std::expected<void, ClipboardOwnerError> publish(const ClipboardItem& item) const = 0;
  // For a caller about to build its item: by default nothing is begun, and the
  // pending publication's publish() is this owner's.
  virtual std::unique_ptr<PendingPublication> begin() const;
};

}  // namespace velmora::native::screenshot
