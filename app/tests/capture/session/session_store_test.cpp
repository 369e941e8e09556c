/*
 * Checks the store that gives each capture session its own folder under one root and finds it
 * again by id. Creating a session makes the folder and registers its paths, lookup goes by the
 * exact id text and optionally by owner, and cleanup deletes the folder and drops the entry.
 * Purging clears whatever stands at the root and leaves an empty private folder there. Most tests
 * run on real scratch folders, and one breaks the store to see that its calls then change nothing.
 */
#include "capture/session/session_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "core/uuid.h"
#include "session_test_support.h"

namespace velmora::capture::session {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::ScratchFolder;
using testing::touch;

TEST(SessionStore, PurgeLeavesAnEmptyPrivateRootWhateverWasThere) {
  struct Case {
    const char* what;
    // Puts something at root before the store sees it; outside is a folder whose content must
    // survive. A plain function pointer is enough because the lambdas capture nothing.
    void (*leave)(const fs::path& root, const fs::path& outside);
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&, const fs::path&) {}},
      {"a folder tree",
       [](const fs::path& root, const fs::path&) {
         fs::create_directories(root / "old" / "deep");
         touch(root / "old" / "deep" / "source.png");
       }},
      {"a plain file", [](const fs::path& root, const fs::path&) { touch(root); }},
      {"a link to a folder",
       [](const fs::path& root, const fs::path& outside) { fs::create_symlink(outside, root); }},
      {"a dangling link", [](const fs::path& root, const fs::path& outside) { fs::create_symlink(outside / "gone", root); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder cache, outside;
    touch(outside.path() / "keep.png");
    fs::path root = cache.path() / "com.velmora.desktop" / "sessions";
    // The parent has to exist first, since several cases create a file or a link directly at root.
    fs::create_directories(root.parent_path());
    c.leave(root, outside.path());

    SessionStore store(root);
    ASSERT_TRUE(store.purge_stale());
    // is_directory follows links, so this separate check is needed to tell a real folder from a
    // link to one.
    EXPECT_FALSE(fs::is_symlink(root));
    ASSERT_TRUE(fs::is_directory(root));
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_EQ(mode_of(root), 0700u);
    // A link is removed, never followed.
    EXPECT_TRUE(fs::exists(outside.path() / "keep.png"));
  }
}

TEST(SessionStore, CreatesPrivateSessionFoldersAndMissingAncestors) {
  ScratchFolder cache;
  // None of these three folders exists yet. Creating the session has to make them, and the loop
  // below checks that even the topmost is private.
  SessionStore store(cache.path() / "a" / "b" / "sessions");
  auto paths = store.create_image(OutputFormat::jpeg);
  ASSERT_TRUE(paths);
  // The usual text form of a UUID has 32 hex digits and 4 hyphens; here it must also be in lower
  // case.
  EXPECT_EQ(paths->id.size(), 36u);
  EXPECT_EQ(core::Uuid::parse(paths->id)->version(), 4);
  EXPECT_TRUE(std::none_of(paths->id.begin(), paths->id.end(), [](char c) { return std::isupper(c); }));
  EXPECT_EQ(paths->directory, store.root() / paths->id);
  // The source file follows the requested format, while the rendered file is a PNG even in a JPEG
  // session.
  EXPECT_EQ(paths->source, paths->directory / "source.jpg");
  EXPECT_EQ(paths->rendered, paths->directory / "rendered.png");
  for (const fs::path& folder : {paths->directory, store.root(), cache.path() / "a"}) {
    SCOPED_TRACE(folder.string());
    EXPECT_EQ(mode_of(folder), 0700u);
  }
  EXPECT_EQ(store.get(paths->id).value(), *paths);
  EXPECT_NE(store.create_image(OutputFormat::png)->id, paths->id);
}

TEST(SessionStore, LooksUpTheExactTextAndTheOwner) {
  ScratchFolder cache;
  SessionStore store(cache.path() / "sessions");
  auto owned = store.create_owned("history-editor-1").value();
  // This session has no owner, so a lookup that names one must not find it.
  auto plain = store.create_image(OutputFormat::png).value();
  std::string upper = owned.id;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });

  struct Case {
    std::string id;
    std::optional<std::string> owner;
    std::optional<SessionErrorKind> error;
  };
  // The upper-case and braced forms still read as a UUID, so they fail as not found instead of
  // invalid: ids are compared as text. An owned session is found without naming its owner, but a
  // wrong owner, or an owner given for an unowned session, gets the same answer as an unknown id.
  const Case cases[] = {
      {owned.id, std::nullopt, std::nullopt},
      {owned.id, "history-editor-1", std::nullopt},
      {upper, std::nullopt, SessionErrorKind::session_not_found},
      {"{" + owned.id + "}", std::nullopt, SessionErrorKind::session_not_found},
      {"not-a-uuid", std::nullopt, SessionErrorKind::invalid_session_id},
      {owned.id, "history-editor-2", SessionErrorKind::session_not_found},
      {plain.id, "history-editor-1", SessionErrorKind::session_not_found},
      {core::Uuid::v4().to_string(), std::nullopt, SessionErrorKind::session_not_found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + " " + c.owner.value_or("-"));
    auto found = c.owner ? store.get_owned(c.id, *c.owner) : store.get(c.id);
    if (!c.error) {
      // Both rows without an error ask for the owned session.
      EXPECT_EQ(found.value(), owned);
      continue;
    }
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().kind, *c.error);
    // Both error kinds become one message, so the receiver of the command error cannot tell a
    // malformed id from a missing session.
    EXPECT_EQ(to_command_error(found.error()).to_json_text(),
              R"({"code":"invalidTarget","message":"The capture session is no longer available.","recoverable":true})");
  }
}

TEST(SessionStore, CleanupRemovesTheFolderThenForgets) {
  ScratchFolder cache;
  SessionStore store(cache.path() / "sessions");
  auto paths = store.create_owned("w").value();
  // A file inside makes the folder non-empty, so cleanup has to delete its content as well.
  touch(paths.source);
  ASSERT_TRUE(store.cleanup(paths.id));
  EXPECT_FALSE(fs::exists(paths.directory));
  EXPECT_EQ(store.get(paths.id).error().kind, SessionErrorKind::session_not_found);
  EXPECT_TRUE(store.cleanup(paths.id));  // twice is harmless
  EXPECT_TRUE(store.cleanup(core::Uuid::v4().to_string()));
  // A well-formed but unknown id is accepted quietly, while text that is no UUID remains an error.
  EXPECT_EQ(store.cleanup("x").error().kind, SessionErrorKind::invalid_session_id);

  // A folder deleted behind the store's back is no failure.
  auto gone = store.create_image(OutputFormat::png).value();
  fs::remove_all(gone.directory);
  EXPECT_TRUE(store.cleanup(gone.id));
  // The entry has to go too, otherwise get would hand out paths into a folder that no longer
  // exists.
  EXPECT_FALSE(store.get(gone.id));
}

TEST(SessionStore, ABrokenStoreAnswersUnavailableAndChangesNothing) {
  ScratchFolder cache;
  SessionStore store(cache.path() / "sessions");
  auto paths = store.create_image(OutputFormat::png).value();
  store.break_for_testing();
  EXPECT_EQ(store.get(paths.id).error().kind, SessionErrorKind::state_unavailable);
  // Cleanup has to fail before it touches the disk, which the next line checks.
  EXPECT_EQ(store.cleanup(paths.id).error().kind, SessionErrorKind::state_unavailable);
  EXPECT_TRUE(fs::exists(paths.directory));
  EXPECT_EQ(store.create_image(OutputFormat::png).error().kind, SessionErrorKind::state_unavailable);
  EXPECT_EQ(to_command_error(SessionErrorKind::state_unavailable).to_json_text(),
            R"({"code":"internal","message":"The local capture session could not be updated.","recoverable":true})");
}

TEST(SessionStore, DefaultRootFollowsTheCacheFolder) {
  // The test environment sets XDG_CACHE_HOME to a private absolute folder.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // The XDG rules tell programs to ignore a relative path, so the expectation below holds just for
  // an absolute one. An empty value is skipped as well, because its first character is the
  // terminator.
  if (cache == nullptr || cache[0] != '/') GTEST_SKIP() << "XDG_CACHE_HOME is not an absolute path here";
  EXPECT_EQ(default_session_root(), fs::path(cache) / "com.velmora.desktop" / "sessions");
}

}  // namespace
}  // namespace velmora::capture::session
