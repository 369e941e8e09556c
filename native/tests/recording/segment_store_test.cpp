// The session folder's segments and native-manifest.json on a real folder.
#include "recording/segment_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/media_samples.h"

namespace velmora::native::recording {
namespace {

namespace fs = std::filesystem;
using native::testing::read_file;
using native::testing::TempFolder;
using native::testing::write_file;

// The session folder must bear exactly this name, in lower case; the creation test below offers
// the same id in upper case and expects a refusal.
constexpr const char* kId = "6a1f4c2e-93b7-4d0a-8e5f-1b2c3d4e5f60";

class SegmentStoreTest : public ::testing::Test {
 protected:
  // Makes the session folder only. The "segments" folder inside it is left to the store, so the
  // tests can see how it gets made.
  void SetUp() override { fs::create_directory(session); }

  // Each call builds a new store over the same folder, so a test can also open a session that is
  // already in use. A refusal is recorded as a failure and gives a null pointer.
  std::shared_ptr<RecordingSegmentStore> open() {
    auto store = RecordingSegmentStore::create(kId, session);
    EXPECT_TRUE(store.has_value());
    return store ? *store : nullptr;
  }
  // A pending segment whose file the writer has made.
  PendingRecordingSegment written(RecordingSegmentStore& store) {
    // Allocation only hands out an index and a path, so the helper makes the file that finalize
    // will look for. Its five bytes need not match the size given to finalize: a test passes 5678
    // for such a file and reads 5678 back from the manifest.
    auto pending = store.allocate_next_segment();
    EXPECT_TRUE(pending.has_value());
    write_file(pending->path.string(), "media");
    return *pending;
  }

  TempFolder root;
  // Must stay below root: members are initialized in declaration order, and this one reads
  // root.path.
  fs::path session = root.path / kId;
};

// Each folder here differs from a good session folder in one respect, so each case tests one
// check.
TEST_F(SegmentStoreTest, CreationRefusesAnythingButTheSessionsOwnRealFolder) {
  fs::create_directory(root.path / "6A1F4C2E-93B7-4D0A-8E5F-1B2C3D4E5F60");
  fs::create_directory(root.path / "not-a-uuid");
  // The link sits in another parent so that its last component can still equal the id. Only its
  // being a link can then cause the refusal.
  const fs::path linked_id = root.path / "other" / kId;
  fs::create_directories(linked_id.parent_path());
  fs::create_directory_symlink(session, linked_id);
  // As with the link, the name is right and the kind of entry is wrong.
  const fs::path file_id = root.path / "file" / kId;
  fs::create_directories(file_id.parent_path());
  write_file(file_id.string(), "x");

  struct Case {
    const char* name;
    std::string id;
    fs::path folder;
  };
  const Case cases[] = {
      {"id that is not a UUID", "not-a-uuid", root.path / "not-a-uuid"},
      {"name equal only when case is ignored", kId, root.path / "6A1F4C2E-93B7-4D0A-8E5F-1B2C3D4E5F60"},
      {"relative folder", kId, fs::path("relative") / kId},
      {"link to the session folder", kId, linked_id},
      {"regular file", kId, file_id},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto store = RecordingSegmentStore::create(c.id, c.folder);
    // Stops the test here because error() may only be read when there is no value.
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error(), SegmentStoreOpenError{RecordingSegmentStoreError::invalidSessionDirectory});
    // The refusal must come before the store makes anything. For the link case this path leads
    // through the link, so it also shows that the real session folder was left untouched.
    EXPECT_FALSE(fs::exists(c.folder / "segments"));
  }
}

// The open error holds either a store error or a system error code. A missing folder gives the
// second kind, so the caller learns ENOENT and not just that the folder is invalid.
TEST_F(SegmentStoreTest, AMissingFolderGivesTheSystemErrorAndIsNotCreated) {
  const fs::path missing = root.path / "gone" / kId;
  const auto store = RecordingSegmentStore::create(kId, missing);
  ASSERT_FALSE(store.has_value());
  EXPECT_EQ(store.error(), SegmentStoreOpenError{std::error_code(ENOENT, std::system_category())});
  // Looks at the parent, which is missing too, to show that no part of the path was created.
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST_F(SegmentStoreTest, SegmentsIsMadePrivateOrTakenWhenItIsARealFolder) {
  ASSERT_TRUE(open());
  struct stat st {};
  ASSERT_EQ(::stat((session / "segments").c_str(), &st), 0);
  // The mask removes the file type bits from st_mode and leaves the permissions: all rights for
  // the owner, none for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A marker file. If the second open emptied the folder or made it anew, the file would be gone.
  write_file((session / "segments" / "keep").string(), "x");
  ASSERT_TRUE(open());  // an existing folder is accepted as it is
  EXPECT_TRUE(fs::exists(session / "segments" / "keep"));
}

// The link leads to a real folder, so a check that follows links would accept it. The store has to
// look at the entry itself.
TEST_F(SegmentStoreTest, ASegmentsEntryThatIsNoRealFolderIsRefused) {
  TempFolder elsewhere;
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "link to a folder" : "regular file");
    // In the first round there is nothing to remove, which is no error. In the second it removes
    // the link and leaves the folder it points to.
    fs::remove(session / "segments");
    if (link)
      fs::create_directory_symlink(elsewhere.path, session / "segments");
    else
      write_file((session / "segments").string(), "x");
    const auto store = RecordingSegmentStore::create(kId, session);
    ASSERT_FALSE(store.has_value());
    // The session folder itself is good here, so the error is filesystem and not
    // invalidSessionDirectory.
    EXPECT_EQ(store.error(), SegmentStoreOpenError{RecordingSegmentStoreError::filesystem});
  }
}

// Four digits is a minimum width, not a limit: 9999 fills it and 10000 simply takes five. From
// there on, sorting the names as text no longer gives index order, since "segment-10000" sorts
// before "segment-9999".
TEST(SegmentFileNameTest, HasAtLeastFourDigits) {
  EXPECT_EQ(segment_file_name(0), "segment-0000.mp4");
  EXPECT_EQ(segment_file_name(9999), "segment-9999.mp4");
  EXPECT_EQ(segment_file_name(10000), "segment-10000.mp4");
}

// A file already at the next name is never overwritten or skipped; allocation fails until it is
// gone.
TEST_F(SegmentStoreTest, AllocationNamesSegmentsInSequenceAndStopsAtALeftover) {
  auto store = open();
  write_file((session / "segments" / "segment-0000.mp4").string(), "old");
  // Trying twice shows that a refused allocation does not use up its index. Once the leftover is
  // removed, the next call still gives index 0.
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_EQ(store->allocate_next_segment(), std::unexpected(RecordingSegmentStoreError::outputAlreadyExists));
  fs::remove(session / "segments" / "segment-0000.mp4");
  EXPECT_EQ(store->allocate_next_segment(), (PendingRecordingSegment{0, session / "segments" / "segment-0000.mp4"}));
  EXPECT_EQ(store->allocate_next_segment(), (PendingRecordingSegment{1, session / "segments" / "segment-0001.mp4"}));
  EXPECT_FALSE(fs::exists(session / "segments" / "segment-0001.mp4"));  // the writer makes the file
}

// Compares the manifest byte by byte: keys in sorted order at both levels, no spaces, absolute
// paths and one closing newline. A change in the layout breaks this test even if the JSON still
// means the same.
TEST_F(SegmentStoreTest, ManifestListsTheFinalizedSegmentsOnOneSortedLine) {
  auto store = open();
  const auto first = written(*store);
  ASSERT_TRUE(store->finalize(first, 1234, 5678).has_value());
  const std::string dir = session.string();
  EXPECT_EQ(read_file(store->manifest_path().string()),
            "{\"schemaVersion\":1,\"segments\":[{\"durationMs\":1234,\"index\":0,\"path\":\"" + dir +
                "/segments/segment-0000.mp4\",\"sizeBytes\":5678}],\"sessionId\":\"" + kId + "\"}\n");

  const auto second = written(*store);
  ASSERT_TRUE(store->finalize(second, 20, 30).has_value());
  // The values are the same as the first time, yet the index may be finalized only once. The list
  // checked below still holds two entries, so the refused call added nothing.
  EXPECT_EQ(store->finalize(first, 1234, 5678), std::unexpected(RecordingSegmentStoreError::segmentAlreadyFinalized));
  // Reads the file back through the manifest's own parser, so writing and parsing have to agree.
  const auto manifest = NativeRecordingManifest::from_json(
      core::json::Json::parse(read_file(store->manifest_path().string())), "manifest");
  ASSERT_TRUE(manifest.has_value());
  const std::vector<NativeRecordingSegment> expected{{0, dir + "/segments/segment-0000.mp4", 1234, 5678},
                                                     {1, dir + "/segments/segment-0001.mp4", 20, 30}};
  EXPECT_EQ(manifest->segments, expected);
  // The list in memory and the one on disk must match after each successful finalize.
  EXPECT_EQ(store->stored_segments(), expected);
}

// Every refusal gives invalidMedia, whichever check fails, and leaves no trace in the manifest or
// in memory.
TEST_F(SegmentStoreTest, FinalizeRefusesWhatIsNotTheSegmentFileItNames) {
  auto store = open();
  // This segment is in order, so the cases that use it can fail only through their duration or
  // size.
  const auto pending = written(*store);
  TempFolder elsewhere;
  write_file(elsewhere.file("segment-0000.mp4"), "media");
  // A real file in the right folder. Paired with index 0 in the table, it is wrong only because
  // its name belongs to index 7.
  write_file((session / "segments" / "segment-0007.mp4").string(), "media");
  const auto gone = written(*store);
  fs::remove(gone.path);
  // Index 2, after pending took 0 and gone took 1. The link has the expected name and leads to a
  // good segment file, so only its being a link is wrong.
  const auto linked = store->allocate_next_segment();
  fs::create_symlink(pending.path, linked->path);

  struct Case {
    const char* name;
    PendingRecordingSegment segment;
    std::int64_t duration_ms, size_bytes;
  };
  const Case cases[] = {
      {"zero duration", pending, 0, 10},
      {"zero size", pending, 10, 0},
      {"negative duration", pending, -1, 10},
      {"file deleted", gone, 10, 10},
      {"outside segments", {0, elsewhere.path / "segment-0000.mp4"}, 10, 10},
      {"name of another index", {0, session / "segments" / "segment-0007.mp4"}, 10, 10},
      {"link to a segment", *linked, 10, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(store->finalize(c.segment, c.duration_ms, c.size_bytes),
              std::unexpected(RecordingSegmentStoreError::invalidMedia));
  }
  // No finalize has succeeded, so the manifest must not exist at all, not even with an empty list.
  EXPECT_FALSE(fs::exists(store->manifest_path()));
  EXPECT_TRUE(store->stored_segments().empty());
}

// The manifest on disk and the list in memory change together: when the write fails, the segment
// is not kept in memory either, and the same pending segment can be tried again.
TEST_F(SegmentStoreTest, AFailedManifestWriteRecordsNothingAndALaterFinalizeSucceeds) {
  auto store = open();
  const auto first = written(*store);
  ASSERT_TRUE(store->finalize(first, 10, 10).has_value());
  const std::string before = read_file(store->manifest_path().string());
  const auto second = written(*store);
  // A folder where the manifest goes makes the rename fail, also for root.
  fs::remove(store->manifest_path());
  fs::create_directory(store->manifest_path());
  // With an entry inside, the folder cannot be removed as an empty one, which is also why the
  // cleanup below needs remove_all.
  write_file((store->manifest_path() / "x").string(), "x");
  EXPECT_EQ(store->finalize(second, 10, 10), std::unexpected(RecordingSegmentStoreError::filesystem));
  // Still just the first segment. Had the second been added before the write, the retry would be
  // refused as already finalized.
  EXPECT_EQ(store->stored_segments().size(), 1u);

  fs::remove_all(store->manifest_path());
  ASSERT_TRUE(store->finalize(second, 10, 10).has_value());
  EXPECT_EQ(store->stored_segments().size(), 2u);
  EXPECT_NE(read_file(store->manifest_path().string()), before);
}

// Discarding removes the finalized segments, the native manifest and the outputs whose paths the
// store knows. The folders and whatever else lies in them stay.
TEST_F(SegmentStoreTest, DiscardDeletesTheRecordingButNotTheFolderOrForeignFiles) {
  auto store = open();
  const auto finalized = written(*store);
  ASSERT_TRUE(store->finalize(finalized, 10, 10).has_value());
  // Index 1 is allocated and its file exists, but it is never finalized, so it must survive the
  // discard.
  const auto unfinalized = written(*store);
  for (const fs::path& output : {store->final_output_path(), store->screen_output_path(), store->camera_output_path(),
                                 store->system_audio_output_path(), store->microphone_output_path(),
                                 store->interaction_events_path(), store->sensor_data_path()})
    write_file(output.string(), "x");
  // Not the store's own manifest, which is native-manifest.json; the similar name must not get it
  // deleted.
  write_file((session / "manifest.json").string(), "{}");

  store->discard_all();
  // The second call finds its files already gone and must pass quietly.
  store->discard_all();
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(session))
    left.push_back(fs::relative(entry.path(), session).string());
  // Directory iteration has no fixed order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"manifest.json", "segments", "segments/segment-0001.mp4"}));
  EXPECT_TRUE(store->stored_segments().empty());
  // Numbering goes on after a discard. Starting again at 0 would soon run into segment-0001.mp4,
  // which is still there.
  EXPECT_EQ(store->allocate_next_segment()->index, 2);
}

}  // namespace
}  // namespace velmora::native::recording
