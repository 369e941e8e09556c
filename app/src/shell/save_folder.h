#pragma once
// Which folder a save dialog opens in when the page names only a file: the
// folder last saved into for that kind of file during this run, else the
// user's Pictures folder for images and Videos folder for recordings (the XDG
// user directories), else the home folder. Without this the dialog opens in
// the process's working directory, which for a desktop launch is anywhere.

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace velmora::shell::save_folder {

enum class FileKind { image, video, other };

// From the dialog's filter extensions: images when every extension is a
// still-image one, videos when every one is a recording export (MP4, GIF),
// other for anything else or no filter at all.
FileKind kind_of(std::span<const std::string> extensions);

struct Folders {
  std::optional<std::string> last_used;
  std::optional<std::string> pictures;
  std::optional<std::string> videos;
  std::string home;
};

// The first candidate that `is_folder` accepts; the home folder otherwise.
std::string choose(FileKind kind, const Folders& folders, const std::function<bool(const std::string&)>& is_folder);

}  // namespace velmora::shell::save_folder
