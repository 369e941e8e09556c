#pragma once
// Which files may leave the application through a share, a file copy or any
// local file action on a history item: a plain regular file of 1 byte to
// 64 GiB whose leading bytes agree with its (case-insensitive) extension.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velmora::shell::shares {

enum class ShareProviderError {
  invalid_file,
  main_thread_unavailable,
  failed,
  no_answer,
};

inline constexpr std::uint64_t kMaxShareBytes = 68'719'476'736;  // 64 GiB

// png, jpg/jpeg, gif, mp4, heic, checked on one read of at most 12 bytes.
std::expected<void, ShareProviderError> validate_share_media_path(const std::string& path);
// gif and mp4 only, checked on exactly 8 leading bytes.
std::expected<void, ShareProviderError> validate_file_copy_path(const std::string& path);

// Absolute, and no ".." component (empty and "." components are ignored).
bool is_plain_absolute(std::string_view path);
// The ASCII-lower-cased text after the file name's last dot; empty when the
// name has no dot or its only dot leads it.
std::string lower_extension(std::string_view path);

}  // namespace velmora::shell::shares
