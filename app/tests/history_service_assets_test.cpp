/*
 * Exercises how the history service keeps screenshot files and their edit projects on disk. An
 * archived screenshot is copied into assets/<id> along with its unannotated source and the
 * project; an external one stays where the user saved it, and just its project goes into a version
 * folder below assets/<id>. The tests compare folder listings, file contents and the returned
 * item, because the three have to agree. Failing calls are followed by a look at the folders,
 * since a refused or failed save must leave them as they were.
 */
#include <gtest/gtest.h>

#include <regex>

#include "history/screenshot_project.h"
#include "history_service_support.h"

namespace velmora::history::service {
namespace {

using test_support::HistoryServiceTest;
using test_support::read_file;
using test_support::write_file;
using types::HistoryKind;
using types::HistoryMimeType;
using Kind = HistoryServiceErrorKind;

// Valid but not in the writer's form: schemaVersion comes after source, the crop is an array and
// selectedId is absent. A stored copy of this raw text would therefore differ from the re-encoded
// one the first test expects.
std::string project_text(const char* source_format) {
  return std::string(R"({"source":{"format":")") + source_format +
         R"(","kind":"window","widthPixels":10,"heightPixels":10,"colorSpace":"srgb"},"schemaVersion":2,)"
         R"("document":{"version":3,"crop":[0,0,1,1],"annotations":[{"kind":"number","id":"n","value":3,)"
         R"("center":[0.5,0.5],"color":"#000000","opacity":1,"strokeWidth":0.1}]},)"
         R"("export":{"format":"png","background":{"kind":"original","color":"#000000","secondaryColor":"#ffffff",)"
         R"("angleDegrees":0,"padding":"none","cornerRadius":"none","shadow":false},)"
         R"("windowBackground":{"removeBackground":false,"keepShadow":false}}})";
}

class HistoryAssetsTest : public HistoryServiceTest {
 protected:
  ProjectInput project(const char* source_format = "jpeg") {
    // The source holds other bytes than the rendered image, so a mix-up of the two files would
    // show in their contents.
    return ProjectInput{saved(std::string("source.") + source_format, "unannotated"), project_text(source_format)};
  }
  std::string assets() const { return history_root + "/assets"; }
};

TEST_F(HistoryAssetsTest, ArchivingCopiesTheImageSourceAndReencodedProject) {
  auto item = svc->archive_screenshot(saved("render.png", "annotated"), HistoryMimeType::png, 10, 10, project());
  ASSERT_TRUE(item.has_value()) << item.error().message();
  const std::string folder = assets() + "/" + item->id;
  // The input was source.jpeg, yet the copy is source.jpg: the stored names are fixed by the
  // service and do not follow the input's name.
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"capture.png", "edit-project.json", "source.jpg"}));
  EXPECT_TRUE(item->managed);
  EXPECT_EQ(item->media_path, folder + "/capture.png");
  EXPECT_EQ(item->edit_project_path, folder + "/edit-project.json");
  // The title is made from digits in groups of 8, 6 and 3, and not from the input name render.png.
  EXPECT_TRUE(std::regex_match(item->title, std::regex(R"(^velmora-[0-9]{8}-[0-9]{6}-[0-9]{3}\.png$)")));
  EXPECT_EQ(read_file(folder + "/capture.png"), "annotated");
  EXPECT_EQ(read_file(folder + "/source.jpg"), "unannotated");
  EXPECT_EQ(read_file(folder + "/edit-project.json"),
            *screenshot_project::encode_screenshot_project(
                *screenshot_project::decode_screenshot_project(project_text("jpeg"))));

  auto files = svc->screenshot_project_files(*item);
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(files->source_image_path, folder + "/source.jpg");
  EXPECT_EQ(files->project.source.format, screenshot_project::ImageFormat::jpeg);

  auto plain = svc->archive_screenshot(saved("plain.jpg"), HistoryMimeType::jpeg, 10, 10, std::nullopt);
  ASSERT_TRUE(plain.has_value());
  // With no project there is neither a source nor a project file, and asking for the project files
  // is refused.
  EXPECT_EQ(names_in(assets() + "/" + plain->id), std::vector<std::string>{"capture.jpg"});
  EXPECT_EQ(plain->edit_project_path, std::nullopt);
  EXPECT_FALSE(svc->screenshot_project_files(*plain).has_value());
}

TEST_F(HistoryAssetsTest, RefusalsAndFailuresLeaveNoAssetFolder) {
  const std::string image = saved("render.png");
  ProjectInput broken = project();
  broken.project_json = R"({"schemaVersion":2})";
  struct Case {
    const char* name;
    Result<types::HistoryItem> result;
    Kind kind;
  };
  // The calls run while this table is being built, so all three have finished before the loop
  // looks at their results.
  const Case refused[] = {
      {"gif", svc->archive_screenshot(image, HistoryMimeType::gif, 10, 10, std::nullopt), Kind::unsafe_path},
      {"bad project", svc->archive_screenshot(image, HistoryMimeType::png, 10, 10, broken), Kind::unsafe_path},
      {"no source", svc->archive_screenshot(image, HistoryMimeType::png, 10, 10,
                                            ProjectInput{saved("none") + ".missing", project_text("png")}),
       Kind::unsafe_path},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result.has_value());
    EXPECT_EQ(c.result.error().kind, c.kind);
  }
  EXPECT_TRUE(names_in(assets()).empty());

  // Makes storing the row fail with otherwise valid input. The copied files must not outlive the
  // row that would have named them.
  store->refuse_upsert = true;
  auto failed = svc->archive_screenshot(image, HistoryMimeType::png, 10, 10, project());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, Kind::database);
  EXPECT_TRUE(names_in(assets()).empty());
}

TEST_F(HistoryAssetsTest, SavingAnExternalFileAgainKeepsOneProjectVersion) {
  const std::string path = saved("mine.png");
  auto first = svc->record_external_screenshot_project(path, HistoryMimeType::png, 10, 10, project("png"));
  ASSERT_TRUE(first.has_value()) << first.error().message();
  auto second = svc->record_external_screenshot_project(path, HistoryMimeType::png, 10, 10, project("png"));
  ASSERT_TRUE(second.has_value()) << second.error().message();
  // The path identifies the item, so the second save updates the first row and keeps its id and
  // creation time.
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(second->title, "mine.png");
  EXPECT_EQ(second->created_at_ms, first->created_at_ms);
  EXPECT_FALSE(second->managed);

  const std::string item_folder = assets() + "/" + first->id;
  auto versions = names_in(item_folder);
  // One folder after two saves, and it is the one the updated row names, so the version from the
  // first save is not left behind.
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(second->edit_project_path, item_folder + "/" + versions[0] + "/edit-project.json");
  EXPECT_EQ(names_in(item_folder + "/" + versions[0]), (std::vector<std::string>{"edit-project.json", "source.png"}));
  ASSERT_TRUE(svc->screenshot_project_files(*second).has_value());
  EXPECT_EQ(read_file(path), "image bytes");

  // A failed save keeps the version the row names.
  store->refuse_upsert = true;
  EXPECT_FALSE(svc->record_external_screenshot_project(path, HistoryMimeType::png, 10, 10, project("png")));
  // The listing has to be identical: the failed save leaves no new folder, and the old one is not
  // dropped before the row has moved on.
  EXPECT_EQ(names_in(item_folder), versions);
}

TEST_F(HistoryAssetsTest, ExternalSavesThatDoNotMatchTheStoredItemAreRefused) {
  auto managed = svc->archive_screenshot(saved("a.png"), HistoryMimeType::png, 10, 10, std::nullopt);
  ASSERT_TRUE(managed.has_value());
  // The path belongs to an archived item, whose file is the service's own copy, so it cannot be
  // recorded again as an external save.
  auto over_managed =
      svc->record_external_screenshot_project(managed->media_path, HistoryMimeType::png, 10, 10, project());
  EXPECT_EQ(over_managed.error().kind, Kind::unsafe_path);

  const std::string png = saved("b.png");
  auto external = svc->record_external_screenshot(png, HistoryMimeType::png, 10, 10);
  ASSERT_TRUE(external.has_value());
  // The row was stored as PNG, and a save that calls the same path JPEG contradicts it.
  EXPECT_EQ(svc->record_external_screenshot_project(png, HistoryMimeType::jpeg, 10, 10, project()).error().kind,
            Kind::unsafe_path);

  // A plain file now occupies the name the item's folder needs. The save is refused and the row
  // still names no project.
  write_file(assets() + "/" + external->id, "in the way");
  EXPECT_EQ(svc->record_external_screenshot_project(png, HistoryMimeType::png, 10, 10, project()).error().kind,
            Kind::unsafe_path);
  EXPECT_EQ(svc->database().get(external->id)->edit_project_path, std::nullopt);
}

TEST_F(HistoryAssetsTest, ProjectFilesAreFoundOnlyWhereTheyBelong) {
  auto item = svc->archive_screenshot(saved("render.png"), HistoryMimeType::png, 10, 10, project("png"));
  ASSERT_TRUE(item.has_value());
  const std::string folder = assets() + "/" + item->id;
  const std::string project_path = folder + "/edit-project.json";

  std::string padded = read_file(project_path);
  // Spaces after the document keep it valid, so the file sits exactly at the size limit; the write
  // after this adds one byte and must be refused.
  padded.resize(screenshot_project::kMaxProjectBytes, ' ');
  write_file(project_path, padded);
  EXPECT_TRUE(svc->screenshot_project_files(*item).has_value());
  write_file(project_path, padded + " ");
  EXPECT_FALSE(svc->screenshot_project_files(*item).has_value());
  // Returns the file to a readable size so that the missing source is the only fault in the next
  // check.
  write_file(project_path, padded);

  // The project file alone is not enough: the source image it belongs to must be there under its
  // expected name.
  std::filesystem::rename(folder + "/source.png", folder + "/source.keep");
  EXPECT_FALSE(svc->screenshot_project_files(*item).has_value());
  std::filesystem::rename(folder + "/source.keep", folder + "/source.png");

  // A folder name that is a UUID but not in canonical spelling is not ours.
  std::string upper = item->id;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The folder really moves and both paths follow it, so the files do exist there and the refusal
  // rests on the spelling of the name.
  std::filesystem::rename(folder, assets() + "/" + upper);
  auto moved = *item;
  moved.media_path = assets() + "/" + upper + "/capture.png";
  moved.edit_project_path = assets() + "/" + upper + "/edit-project.json";
  EXPECT_FALSE(svc->owned_screenshot_asset(moved).has_value());
  EXPECT_FALSE(svc->screenshot_project_files(moved).has_value());
}

}  // namespace
}  // namespace velmora::history::service
