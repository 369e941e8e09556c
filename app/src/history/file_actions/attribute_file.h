#pragma once
// The extended attributes of one open media file. Every read and write of a
// metadata command goes through one descriptor checked to be the file the
// path named, never through the path again, so a swapped path cannot redirect
// a write.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::history::file_actions {

// Linux keeps other desktops' metadata names under the user namespace.
inline constexpr std::string_view kTagsAttribute = "user.com.apple.metadata:_kMDItemUserTags";
inline constexpr std::string_view kCommentAttribute = "user.com.apple.metadata:kMDItemFinderComment";
inline constexpr std::size_t kMaxAttributeBytes = 32768;

// Any failure of the attribute calls; the errno is logged, never shown.
struct AttributeFailure {};

class AttributeFile {
 public:
  virtual ~AttributeFile() = default;
  // None when the attribute does not exist; a value over kMaxAttributeBytes fails.
  virtual std::expected<std::optional<std::string>, AttributeFailure> read(std::string_view name) = 0;
  // Creates or replaces.
  virtual std::expected<void, AttributeFailure> set(std::string_view name, std::string_view value) = 0;
  virtual std::expected<void, AttributeFailure> remove(std::string_view name) = 0;
};

}  // namespace velmora::history::file_actions
