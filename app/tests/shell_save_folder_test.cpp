/*
 * Checks how the folder a save dialog opens in is picked. The filter's extensions are first
 * reduced to a file kind, and that kind then selects among the last used folder, the XDG folders
 * and home. Folder existence comes in through a callback, so the choice is tested without touching
 * the disk.
 */
#include "shell/save_folder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace velmora::shell::save_folder {
namespace {

TEST(SaveFolder, KindFollowsTheFilterExtensions) {
  struct Case {
    std::vector<std::string> extensions;
    FileKind kind;
  };
  // Case is ignored, as "JPEG" shows. Extensions of different kinds, or none at all, give other,
  // which has no XDG folder of its own.
  const Case cases[] = {
      {{"png"}, FileKind::image},
      {{"jpg", "JPEG"}, FileKind::image},
      {{"heic"}, FileKind::image},
      {{"mp4"}, FileKind::video},
      {{"gif"}, FileKind::video},  // only recordings are exported as GIF
      {{"json"}, FileKind::other},
      {{"png", "mp4"}, FileKind::other},
      {{}, FileKind::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extensions.empty() ? "none" : c.extensions.front());
    EXPECT_EQ(kind_of(c.extensions), c.kind);
  }
}

TEST(SaveFolder, LastUsedThenTheKindsXdgFolderThenHome) {
  // Stands in for the disk: /mnt/gone and /home/u/Bilder are left out on purpose, so the rows
  // naming them must fall through to the next candidate.
  const std::set<std::string> existing{"/home/u", "/home/u/Pictures", "/home/u/Videos", "/mnt/shots"};
  auto is_folder = [&](const std::string& path) { return existing.contains(path); };
  const Folders xdg{std::nullopt, "/home/u/Pictures", "/home/u/Videos", "/home/u"};
  struct Case {
    const char* name;
    FileKind kind;
    Folders folders;
    std::string expected;
  };
  const Case cases[] = {
      {"image, nothing used yet", FileKind::image, xdg, "/home/u/Pictures"},
      {"video, nothing used yet", FileKind::video, xdg, "/home/u/Videos"},
      {"other files go home", FileKind::other, xdg, "/home/u"},
      {"the folder used last wins", FileKind::image, {"/mnt/shots", "/home/u/Pictures", std::nullopt, "/home/u"},
       "/mnt/shots"},
      {"a last folder since removed is skipped", FileKind::video,
       {"/mnt/gone", std::nullopt, "/home/u/Videos", "/home/u"}, "/home/u/Videos"},
      {"no XDG folder configured", FileKind::image, {std::nullopt, std::nullopt, std::nullopt, "/home/u"}, "/home/u"},
      {"an XDG folder that does not exist", FileKind::image,
       {std::nullopt, "/home/u/Bilder", std::nullopt, "/home/u"}, "/home/u"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose(c.kind, c.folders, is_folder), c.expected);
  }
}

}  // namespace
}  // namespace velmora::shell::save_folder
