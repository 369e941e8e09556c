// The shell's file rules against a real file system: which files the local-file
// scheme opens, and the privacy of the application's folders.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/app_folders.h"
#include "shell/asset_path.h"
#include "shell/percent_encoding.h"

namespace velmora::shell {
namespace {

namespace fs = std::filesystem;
using asset_path::AssetPathError;

// Gives each case a fresh directory of its own, so the files, links and modes one case leaves
// behind cannot change the next.
class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // that afterwards holds the real name.
    std::string pattern = (fs::temp_directory_path() / "velmora-shell-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Resolved, so that a temporary directory reached through a link adds no symbolic link to the
    // tested paths: the cases that expect one refused must meet only the links they made.
    root_ = fs::canonical(pattern);
  }
  // remove_all deletes symbolic links themselves and does not follow them.
  void TearDown() override { fs::remove_all(root_); }

  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  fs::path root_;
};

using ShellAssetPath = TempTree;

// The leading slash belongs to the URL and the encoded absolute path follows it. The unencoded
// case below has only the path's own slash and must be served too.
std::string url_of(const fs::path& path) { return "/" + percent_encoding::encode(path.string()); }

TEST_F(ShellAssetPath, ServesRegularFilesUnderTheRootsOnly) {
  fs::path cache = root_ / "cache";
  fs::path data = root_ / "data";
  fs::path home = root_ / "home";
  write(cache / "sessions" / "a" / "frame.png", "png!");
  write(data / "history" / "b.mp4", "0123456789");
  write(home / "secret.txt", "secret");
  // Pages, scripts and SVG in the served folders would run with the app's origin.
  write(data / "history" / "page.html", "<script>1</script>");
  write(cache / "script.js", "1");
  write(cache / "sessions" / "a" / "drawing.SVG", "<svg onload='1'/>");
  write(data / "history" / "notes.txt", "n");
  write(data / "history" / "no-extension", "n");
  write(data / "history" / "clip.WebM", "w");
  write(data / "history" / "voice.m4a", "a");
  fs::create_directories(cache / "folder");
  // Three kinds of link: one as the last component, one as a directory in the middle that leads
  // out of the roots, and one from one root into the other. The last is refused although its
  // target would be served directly, so the link itself counts, not where it ends.
  fs::create_symlink(home / "secret.txt", cache / "link.txt");
  fs::create_symlink(home, cache / "linked-dir");
  fs::create_symlink(cache / "sessions", data / "sessions-link");
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here: an open
  // that waited would hang the test.
  ASSERT_EQ(::mkfifo((cache / "pipe").c_str(), 0600), 0);
  // The cache-sibling case begins with the same text as the first root, so a plain string prefix
  // test would let it in.
  std::vector<std::string> roots = {cache.string(), data.string()};

  struct Case {
    std::string url;
    std::optional<AssetPathError> error;  // nullopt: served
  };
  // The cases also fix which error wins. The link named link.txt is a symbolic_link, not
  // not_media; the folder and the pipe have no extension yet are not_a_regular_file; cache-sibling
  // does not exist yet is outside_scope. Joining with fs::path does not collapse dots, so they
  // reach the URL as written.
  const Case cases[] = {
      {url_of(cache / "sessions" / "a" / "frame.png"), std::nullopt},
      {url_of(data / "history" / "b.mp4"), std::nullopt},
      {(cache / "sessions" / "a" / "frame.png").string(), std::nullopt},  // unencoded form
      {url_of(cache / "sessions" / ".." / "sessions" / "a" / "frame.png"), AssetPathError::malformed},
      {url_of(cache / "." / "sessions" / "a" / "frame.png"), AssetPathError::malformed},
      {url_of(cache) + "%2F%2Fsessions%2Fa%2Fframe.png", AssetPathError::malformed},
      {url_of(cache / ".." / "home" / "secret.txt"), AssetPathError::malformed},
      {url_of(home / "secret.txt"), AssetPathError::outside_scope},
      {url_of(root_ / "cache-sibling" / "x"), AssetPathError::outside_scope},
      {url_of(cache), AssetPathError::outside_scope},
      {url_of(cache / "link.txt"), AssetPathError::symbolic_link},
      {url_of(cache / "linked-dir" / "secret.txt"), AssetPathError::symbolic_link},
      {url_of(data / "sessions-link" / "a" / "frame.png"), AssetPathError::symbolic_link},
      {url_of(cache / "missing.png"), AssetPathError::not_found},
      {url_of(cache / "folder"), AssetPathError::not_a_regular_file},
      {url_of(cache / "pipe"), AssetPathError::not_a_regular_file},
      {url_of(cache / "sessions" / "a" / "frame.png") + "%00", AssetPathError::malformed},
      {url_of(data / "history" / "page.html"), AssetPathError::not_media},
      {url_of(cache / "script.js"), AssetPathError::not_media},
      {url_of(cache / "sessions" / "a" / "drawing.SVG"), AssetPathError::not_media},
      {url_of(data / "history" / "notes.txt"), AssetPathError::not_media},
      {url_of(data / "history" / "no-extension"), AssetPathError::not_media},
      {url_of(data / "history" / "clip.WebM"), std::nullopt},
      {url_of(data / "history" / "voice.m4a"), std::nullopt},
      {"relative%2Fpath", AssetPathError::malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto opened = asset_path::blocking::open(c.url, roots);
    if (c.error) {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error(), *c.error);
    } else {
      ASSERT_TRUE(opened) << asset_path::message(opened.error());
      EXPECT_TRUE(opened->fd);
      // The size is compared with the file at the returned path, for example 4 for frame.png and
      // 10 for b.mp4.
      EXPECT_EQ(opened->size, fs::file_size(opened->path));
    }
  }
}

using ShellAppFoldersOnDisk = TempTree;

TEST_F(ShellAppFoldersOnDisk, CreatesPrivateFoldersAndTightensExistingOnes) {
  AppFolders folders{(root_ / "config" / "app").string(), (root_ / "data" / "deep" / "app").string(),
                     (root_ / "cache" / "app").string()};
  // The cache folder exists beforehand with mode 0755, set by chmod so that the umask has no say.
  // The other two lack their parents as well.
  fs::create_directories(folders.cache);
  ::chmod(folders.cache.c_str(), 0755);
  ASSERT_TRUE(blocking::create_app_folders(folders));
  for (const std::string& folder : {folders.config, folders.data, folders.cache}) {
    SCOPED_TRACE(folder);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: 0755 must have become 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // Creating again changes nothing and succeeds.
  EXPECT_TRUE(blocking::create_app_folders(folders));

  // A regular file where a parent folder should be makes creation fail for root too, which a
  // permission bit would not.
  write(root_ / "file", "x");
  AppFolders blocked{(root_ / "file" / "app").string(), folders.data, folders.cache};
  auto result = blocking::create_app_folders(blocked);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), AppFoldersError::create_failed);
}

}  // namespace
}  // namespace velmora::shell
