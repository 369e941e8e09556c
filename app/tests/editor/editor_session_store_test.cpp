// The edit session store against a real temporary recordings folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <thread>

#include "editor/session/session_files.h"
#include "editor/session/session_store.h"
#include "editor_test_support.h"

namespace velmora::editor::session {
namespace {

namespace fs = std::filesystem;
using K = VideoEditSessionErrorKind;
using testing::kSessionId;
using testing::read_text;
using types::VideoEditProject;

// Gives each test its own root under /tmp with one empty session folder, so that links and broken
// files cannot reach another test. The recording that the projects name is not created here.
class EditorSessionStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/velmora-editor-XXXXXX";
    root_ = mkdtemp(pattern);
    folder_ = root_ / kSessionId;
    fs::create_directory(folder_);
  }
  void TearDown() override { fs::remove_all(root_); }

  VideoEditProject project(std::uint64_t revision = 1) const {
    auto p = testing::minimal_project(folder_);
    p.revision = revision;
    return p;
  }
  void write(const fs::path& path, std::string_view text) const { std::ofstream(path, std::ios::binary) << text; }
  fs::path file() const { return folder_ / "edit-project.json"; }
  std::vector<std::string> temp_files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder_))
      if (e.path().extension() == ".tmp") out.push_back(e.path().filename());
    return out;
  }
  // Turns success into nullopt, so one comparison covers both an expected error kind and an
  // expected success, whatever value type the result carries.
  static std::optional<K> kind(const auto& result) {
    if (result) return std::nullopt;
    return result.error().kind;
  }

  fs::path root_;
  fs::path folder_;
};

TEST_F(EditorSessionStore, ResolvesOnlyRealSessionFolders) {
  VideoEditSessionStore store(root_);
  fs::create_directory(root_ / "0f8fad5bd9cb469fa16570867728950e");
  // A link with a well-formed id that leads to a real session folder: following it would make the
  // lookup succeed, so the refusal shows that the link itself is examined.
  fs::create_directory_symlink(folder_, root_ / "1f8fad5b-d9cb-469f-a165-70867728950e");
  struct Case {
    std::string id;
    std::optional<K> kind;
  };
  // An id without hyphens is accepted and its folder keeps that spelling. The id with ../ in front
  // fails as an id, not as a missing folder, and the 2f8fad5b folder is never created.
  for (const Case& c : {Case{kSessionId, std::nullopt}, Case{"0f8fad5bd9cb469fa16570867728950e", std::nullopt},
                        Case{"not-a-uuid", K::InvalidSessionId}, Case{"../" + std::string(kSessionId), K::InvalidSessionId},
                        Case{"2f8fad5b-d9cb-469f-a165-70867728950e", K::Missing},
                        Case{"1f8fad5b-d9cb-469f-a165-70867728950e", K::UnexpectedFileType}}) {
    SCOPED_TRACE(c.id);
    auto folder = store.resolve_session_directory(c.id);
    EXPECT_EQ(kind(folder), c.kind);
    if (folder) {
      EXPECT_EQ(*folder, root_ / c.id);
    }
  }
  EXPECT_EQ(kind(store.load(kSessionId)), K::Missing);
}

TEST_F(EditorSessionStore, SavesCompactlyWithOneLineFeedAndLoadsBack) {
  VideoEditSessionStore store(root_);
  ASSERT_TRUE(store.save(project(1)));
  const std::string text = read_text(file());
  EXPECT_EQ(text, *types::write_project(project(1)) + "\n");
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto loaded = store.load(kSessionId);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, project(1));
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(EditorSessionStore, RevisionRule) {
  VideoEditSessionStore store(root_);
  ASSERT_TRUE(store.save(project(6)));
  struct stat before {};
  ::stat(file().c_str(), &before);
  const std::string stored = read_text(file());

  EXPECT_EQ(kind(store.save(project(5))), K::StaleRevision);
  EXPECT_EQ(kind(store.save(project(6))), std::nullopt);
  auto changed = project(6);
  changed.clips[0].volume = 0.5;
  EXPECT_EQ(kind(store.save(changed)), K::StaleRevision);
  struct stat after {};
  ::stat(file().c_str(), &after);
  EXPECT_EQ(read_text(file()), stored);
  // Equal bytes would not show a rewrite. A save that replaced the file by renaming a new one over
  // it would change the inode, so time and inode together show that the stored file was left
  // alone.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);

  auto next = changed;
  next.revision = 7;
  ASSERT_TRUE(store.save(next));
  const std::string written = read_text(file());
  EXPECT_EQ(written.back(), '\n');
  EXPECT_EQ(*store.load(kSessionId), next);
}

TEST_F(EditorSessionStore, ReadsStoredVersionOneWithoutRewritingIt) {
  VideoEditSessionStore store(root_);
  std::string v1 = *types::write_project(project(3));
  // 17 is the length of the member text with its one-digit version, so the replacement leaves the
  // rest of the document in place.
  v1.replace(v1.find("\"schemaVersion\":2"), 17, "\"schemaVersion\":1");
  write(file(), v1 + "\n");
  auto loaded = store.load(kSessionId);
  ASSERT_TRUE(loaded);
  // The project is raised to version 2 in memory while the file stays at 1. Saving the same
  // revision then compares equal to the raised form and counts as already stored, so the version 1
  // text remains.
  EXPECT_EQ(loaded->schema_version, 2u);
  EXPECT_EQ(kind(store.save(project(3))), std::nullopt);
  EXPECT_EQ(read_text(file()), v1 + "\n");

  struct Case {
    const char* name;
    std::string from;
    std::string to;
  };
  // Each case swaps the first match of from in the accepted version 1 text; a from that did not
  // occur would make replace throw. Version 1 needs its cover member present and null: leaving it
  // out fails just as 5 does. The version must be a plain integer, so 2.0 and "2" are refused
  // although 2 is readable.
  const std::vector<Case> refused = {
      {"version 1 with overlays", "\"overlays\":[]",
       R"("overlays":[{"kind":"freeze","id":"f","startMs":0,"endMs":100,"sourceTimeMs":1}])"},
      {"version 1 without cover", ",\"coverFrameMs\":null", ""},
      {"version 1 with a cover", "\"coverFrameMs\":null", "\"coverFrameMs\":5"},
      {"version 3", "\"schemaVersion\":1", "\"schemaVersion\":3"},
      {"version 2.0", "\"schemaVersion\":1", "\"schemaVersion\":2.0"},
      {"version as text", "\"schemaVersion\":1", "\"schemaVersion\":\"2\""},
      {"version negative", "\"schemaVersion\":1", "\"schemaVersion\":-2"},
      {"trailing content", "\"coverFrameMs\":null}", "\"coverFrameMs\":null}x"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    std::string text = v1;
    text.replace(text.find(c.from), c.from.size(), c.to);
    write(file(), text);
    EXPECT_EQ(kind(store.load(kSessionId)), K::Invalid);
    // Revision 4 is above the stored 3, yet a file that cannot be understood is not overwritten.
    EXPECT_EQ(kind(store.save(project(4))), K::Invalid);
    EXPECT_EQ(read_text(file()), text);
  }
}

TEST_F(EditorSessionStore, SizeLimitsCountTheLineFeed) {
  VideoEditSessionStore store(root_);
  std::string text = *types::write_project(project(1));
  // Spaces after the document are accepted, so padding reaches the limit exactly without changing
  // the project; one more space tips it over.
  text.resize(kProjectLimitBytes, ' ');
  write(file(), text);
  EXPECT_TRUE(store.load(kSessionId));
  write(file(), text + " ");
  EXPECT_EQ(kind(store.load(kSessionId)), K::TooLarge);
  EXPECT_EQ(kind(store.save(project(2))), K::TooLarge);

  fs::remove(file());
  auto big = project(1);
  // base counts the document with the two-byte id c1 and the line feed. An id of limit - base + 3
  // bytes gives base - 2 + limit - base + 3 = limit + 1 bytes; dropping one character lands on the
  // limit, which is accepted.
  const std::size_t base = types::write_project(big)->size() + 1;
  big.clips[0].id.assign(kProjectLimitBytes - base + 3, 'c');  // one byte over with the line feed
  EXPECT_EQ(kind(store.save(big)), K::TooLarge);
  EXPECT_FALSE(fs::exists(file()));
  big.clips[0].id.pop_back();
  EXPECT_TRUE(store.save(big));
  EXPECT_EQ(fs::file_size(file()), kProjectLimitBytes);
}

TEST_F(EditorSessionStore, StoredFilesThatCannotBeReadBlockSaving) {
  VideoEditSessionStore store(root_);
  auto other = testing::minimal_project(root_ / "1f8fad5b-d9cb-469f-a165-70867728950e");
  write(file(), *types::write_project(other) + "\n");  // valid, but for another folder
  // Revision 9 is above the stored 1, but a stored project of another session is no base to
  // compare with, so it is kept and the save fails.
  EXPECT_EQ(kind(store.save(project(9))), K::Invalid);
  EXPECT_EQ(read_text(file()), *types::write_project(other) + "\n");

  fs::remove(file());
  write(folder_ / "elsewhere.json", *types::write_project(project(1)) + "\n");
  fs::create_symlink(folder_ / "elsewhere.json", file());
  EXPECT_EQ(kind(store.load(kSessionId)), K::UnexpectedFileType);
  EXPECT_EQ(kind(store.save(project(9))), K::UnexpectedFileType);

  EXPECT_EQ(kind(store.save(testing::minimal_project(root_ / "2f8fad5b-d9cb-469f-a165-70867728950e"))), K::Missing);
  auto invalid = project(1);
  // file() is still the refused link here, so Invalid rather than UnexpectedFileType shows that
  // the given project is checked before the stored file is looked at.
  invalid.clips.clear();
  EXPECT_EQ(kind(store.save(invalid)), K::Invalid);
}

TEST_F(EditorSessionStore, AProjectUnderAPathThatIsNotUtf8CannotBeEncoded) {
  // The byte 0xff occurs in no UTF-8 text, so the recording path inside the project cannot become
  // a JSON string. The session folder has to stay empty, without even a temp file.
  const fs::path odd_root = root_ / "\xff";
  fs::create_directories(odd_root / kSessionId);
  VideoEditSessionStore store(odd_root);
  EXPECT_EQ(kind(store.save(testing::minimal_project(odd_root / kSessionId))), K::Encoding);
  EXPECT_TRUE(fs::is_empty(odd_root / kSessionId));
}

TEST_F(EditorSessionStore, OnlyAnAbsentFileSkipsTheRevisionCheck) {
  VideoEditSessionStore store(root_);
  // A link to itself cannot be looked up (ELOOP): that is a failure, not absence.
  fs::create_symlink("edit-project.json", file());
  EXPECT_EQ(kind(store.save(project(1))), K::Io);
  EXPECT_TRUE(fs::is_symlink(file()));
  fs::create_symlink("exports", folder_ / "exports");
  EXPECT_EQ(kind(store.allocate_export(kSessionId)), K::Io);
}

TEST_F(EditorSessionStore, TempFilesAreNeverFollowedAndNeverLeftBehind) {
  VideoEditSessionStore store(root_);
  // A leftover temp file of an interrupted save is replaced.
  write(folder_ / "edit-project.json.tmp", "partial");
  ASSERT_TRUE(store.save(project(1)));
  EXPECT_TRUE(temp_files().empty());

  // A link planted at the temp name is not written through.
  const fs::path victim = root_ / "victim";
  write(victim, "keep");
  fs::create_symlink(victim, folder_ / "edit-project.json.tmp");
  // Unlike the leftover regular file, a link at the temp name makes the save fail; revision 1
  // stays stored and the link's target keeps its text.
  EXPECT_EQ(kind(store.save(project(2))), K::Io);
  EXPECT_EQ(read_text(victim), "keep");
  EXPECT_EQ(store.load(kSessionId)->revision, 1u);
  fs::remove(folder_ / "edit-project.json.tmp");

  // A failed rename removes the temp file and keeps the target.
  const fs::path target = folder_ / "busy";
  // A file cannot be renamed onto a directory, so the write gets as far as its last step and has a
  // temp file to clean up.
  fs::create_directories(target / "inside");
  auto failed = files::write_atomic_project(folder_ / "busy.tmp", target, folder_, "{}\n");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, K::Io);
  EXPECT_FALSE(fs::exists(folder_ / "busy.tmp"));
}

TEST_F(EditorSessionStore, ConcurrentSavesOfOneRevisionLetOneWin) {
  VideoEditSessionStore store(root_);
  ASSERT_TRUE(store.save(project(1)));
  constexpr int kThreads = 8;
  std::vector<std::optional<K>> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop goes on changing it; each thread writes just its own
    // element of results, so the vector needs no lock.
    threads.emplace_back([&, i] {
      auto p = project(2);
      // Volumes from 0.1 to 0.8 make each project different. With equal content, later saves of
      // revision 2 would count as already stored and there would be more than one winner.
      p.clips[0].volume = 0.1 * (i + 1);
      VideoEditSessionStore copy = store;  // copies share the session locks
      results[i] = kind(copy.save(p));
    });
  }
  for (auto& t : threads) t.join();
  int winners = 0;
  for (int i = 0; i < kThreads; ++i) {
    if (!results[i]) {
      ++winners;
      EXPECT_DOUBLE_EQ(store.load(kSessionId)->clips[0].volume, 0.1 * (i + 1));
    } else {
      EXPECT_EQ(results[i], K::StaleRevision);
    }
  }
  EXPECT_EQ(winners, 1);
}

TEST_F(EditorSessionStore, RenderRecords) {
  VideoEditSessionStore store(root_);
  auto path = store.allocate_export(kSessionId);
  ASSERT_TRUE(path);
  write(*path, "0123456789");
  VideoEditRender render{1, 4, *path, 5000, 1920, 1080, 10};
  ASSERT_TRUE(store.persist_render(kSessionId, render));
  EXPECT_EQ(read_text(folder_ / "last-render.json"), *write_render(render) + "\n");
  EXPECT_EQ(read_text(folder_ / "last-render.json").rfind("{\"schemaVersion\":1,\"projectRevision\":4,\"path\":", 0), 0u);
  EXPECT_EQ(*store.load_render(kSessionId), render);

  struct Case {
    const char* name;
    std::function<void(VideoEditRender&)> change;
    std::optional<K> kind;
  };
  write(folder_ / "exports" / "upper.MP4", "0123456789");
  write(folder_ / "exports" / "clip.mov", "0123456789");
  // A path through .. is refused although it leads to the same file, and a size of 11 against ten
  // bytes on disk is Invalid; a file that is gone is Io instead.
  const std::vector<Case> cases = {
      {"size differs", [](auto& r) { r.size_bytes = 11; }, K::Invalid},
      {"capital extension", [&](auto& r) { r.path = folder_ / "exports" / "upper.MP4"; }, std::nullopt},
      {"other extension", [&](auto& r) { r.path = folder_ / "exports" / "clip.mov"; }, K::Invalid},
      {"another session's exports",
       [&](auto& r) { r.path = root_ / "1f8fad5b-d9cb-469f-a165-70867728950e" / "exports" / path->filename(); }, K::Invalid},
      {"through ..", [&](auto& r) { r.path = folder_ / "exports" / ".." / "exports" / path->filename(); }, K::Invalid},
      {"missing file", [&](auto& r) { r.path = folder_ / "exports" / "gone.mp4"; }, K::Io},
      {"schema 2", [](auto& r) { r.schema_version = 2; }, K::Invalid},
      {"zero width", [](auto& r) { r.width_pixels = 0; }, K::Invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto changed = render;
    c.change(changed);
    EXPECT_EQ(kind(VideoEditSessionStore::validate_render(folder_, changed)), c.kind);
  }

  // Loading checks the movie again, so a record that was fine when persisted fails once its file
  // is deleted.
  fs::remove(*path);
  EXPECT_EQ(kind(store.load_render(kSessionId)), K::Io);
  write(folder_ / "last-render.json", std::string(kRenderLimitBytes + 1, ' '));
  EXPECT_EQ(kind(store.load_render(kSessionId)), K::TooLarge);
  write(folder_ / "last-render.json", R"({"schemaVersion":1,"schemaVersion":1})");
  EXPECT_EQ(kind(store.load_render(kSessionId)), K::Invalid);
  fs::remove(folder_ / "last-render.json");
  EXPECT_EQ(kind(store.load_render(kSessionId)), K::Missing);
}

TEST_F(EditorSessionStore, AllocatesFreshExportNames) {
  VideoEditSessionStore store(root_);
  // With the umask cleared, a folder made with default permissions would come out open to all, so
  // 0700 must come from the store. The mask belongs to the whole process and is put back before an
  // assertion can leave the test.
  const mode_t umask_before = ::umask(0);
  auto mp4 = store.allocate_export(kSessionId);
  ::umask(umask_before);
  ASSERT_TRUE(mp4);
  EXPECT_TRUE(fs::is_directory(folder_ / "exports"));
  struct stat exports {};
  ASSERT_EQ(::stat((folder_ / "exports").c_str(), &exports), 0);
  EXPECT_EQ(exports.st_mode & 0777, 0700u);
  EXPECT_EQ(mp4->parent_path(), folder_ / "exports");
  EXPECT_TRUE(std::regex_match(mp4->filename().native(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.mp4")));
  EXPECT_FALSE(fs::exists(*mp4));
  auto gif = store.allocate_gif_export(kSessionId);
  ASSERT_TRUE(gif);
  EXPECT_TRUE(std::regex_match(gif->filename().native(), std::regex("\\.velmora-gif-export-[0-9a-f-]{36}\\.gif")));

  fs::remove_all(folder_ / "exports");
  write(folder_ / "exports", "");
  EXPECT_EQ(kind(store.allocate_export(kSessionId)), K::UnexpectedFileType);
  fs::remove(folder_ / "exports");
  // A link to a usable directory is refused too, so an export is not placed outside the session
  // folder through it.
  fs::create_directory(root_ / "real-exports");
  fs::create_directory_symlink(root_ / "real-exports", folder_ / "exports");
  EXPECT_EQ(kind(store.allocate_export(kSessionId)), K::UnexpectedFileType);
}

}  // namespace
}  // namespace velmora::editor::session
