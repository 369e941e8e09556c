#pragma once
// AttributeFile over an open descriptor: fgetxattr, fsetxattr, fremovexattr.

#include <memory>
#include <string>

#include "core/unique_fd.h"
#include "history/file_actions/attribute_file.h"

namespace velmora::history::file_actions {

class XattrFile final : public AttributeFile {
 public:
  explicit XattrFile(core::UniqueFd fd) : fd_(std::move(fd)) {}

  std::expected<std::optional<std::string>, AttributeFailure> read(std::string_view name) override;
  std::expected<void, AttributeFailure> set(std::string_view name, std::string_view value) override;
  std::expected<void, AttributeFailure> remove(std::string_view name) override;

 private:
  core::UniqueFd fd_;
};

// The media file at `path` opened read-only and checked (see
// shell::shares::open_regular_file); none when that fails.
std::unique_ptr<AttributeFile> metadata_file(const std::string& path);

}  // namespace velmora::history::file_actions
