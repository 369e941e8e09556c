/*
 * Works out the kind of file from a dialog's filter extensions, then picks the starting folder for
 * that kind. Whether a candidate folder can be used is asked of the caller's predicate, so this
 * code does not touch the file system itself.
 */
#include "shell/save_folder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace velmora::shell::save_folder {
namespace {

constexpr std::array<std::string_view, 7> kImages{"png", "jpg", "jpeg", "heic", "webp", "tif", "tiff"};
constexpr std::array<std::string_view, 2> kVideos{"mp4", "gif"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& words, const std::string& extension) {
  std::string lower(extension);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::find(words.begin(), words.end(), lower) != words.end();
}

}  // namespace

FileKind kind_of(std::span<const std::string> extensions) {
  // all_of is true for an empty range, so without this return a dialog with no filter would count
  // as one for images.
  if (extensions.empty()) return FileKind::other;
  auto all = [&](const auto& words) {
    return std::all_of(extensions.begin(), extensions.end(), [&](const std::string& e) { return listed(words, e); });
  };
  if (all(kImages)) return FileKind::image;
  if (all(kVideos)) return FileKind::video;
  return FileKind::other;
}

std::string choose(FileKind kind, const Folders& folders, const std::function<bool(const std::string&)>& is_folder) {
  auto usable = [&](const std::optional<std::string>& folder) { return folder && !folder->empty() && is_folder(*folder); };
  if (usable(folders.last_used)) return *folders.last_used;
  // One branch is a temporary, so the conditional yields a copy, which the const reference keeps
  // alive to the end of the function.
  const std::optional<std::string>& special = kind == FileKind::image   ? folders.pictures
                                              : kind == FileKind::video ? folders.videos
                                                                        : std::optional<std::string>{};
  if (usable(special)) return *special;
  // The home folder is not put to is_folder, so the caller gets it even if it does not exist.
  return folders.home;
}

}  // namespace velmora::shell::save_folder
