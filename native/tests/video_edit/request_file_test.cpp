/*
 * Checks how a path to an edit request file becomes a request or an error, and how the helper's
 * commands report that result. The kCases table pairs a function that builds a situation in an
 * EditSessionFolder with the expected Outcome. One test hands the resulting path straight to
 * ExportsFolderRequestFile; another runs the same table through the helper process and compares
 * its output and exit status. The remaining tests cover repeated reads, a file owned by someone
 * else, and what a refused export leaves in the exports folder.
 */
#include "video_edit/video_edit_request_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "core/base64.h"
#include "support/helper_process.h"
#include "video_edit/edit_session_folder.h"

namespace velmora::native::video_edit {
namespace {

namespace fs = std::filesystem;
using native::testing::read_file;
using native::testing::run_helper;
using testing::EditSessionFolder;
using testing::Json;
using video_edit_models::VideoEditExportRequestDTO;

// Separates refused (the file or its place is not accepted) from invalidRequest (the content fails
// the request checks). The commands answer both with the same text and status 2, so only a direct
// call to the reader can tell them apart.
enum class Outcome { read, refused, platformError, invalidRequest };

// Maps the error variant to an Outcome. UnexpectedError is an alternative of its own, so it is
// tested before the export error is taken out and compared: invalidProject counts as refused,
// invalidRequest keeps its name.
Outcome outcome_of(const protocol::NativeResult<VideoEditExportRequestDTO>& r) {
  if (r) return Outcome::read;
  if (std::holds_alternative<protocol::UnexpectedError>(r.error())) return Outcome::platformError;
  const auto* e = std::get_if<protocol::VideoEditExportError>(&r.error());
  if (e && *e == protocol::VideoEditExportError::invalidProject) return Outcome::refused;
  if (e && *e == protocol::VideoEditExportError::invalidRequest) return Outcome::invalidRequest;
  return Outcome::read;
}

// JSON text of `request` padded with spaces to exactly `size` bytes.
std::string padded(const Json& request, std::size_t size) {
  std::string text = request.dump();
  // JSON allows trailing whitespace, so the padding changes the file's size but not its meaning.
  // `size` must be at least the length of the text: the subtraction is unsigned and would wrap
  // round to a huge count.
  text.append(size - text.size(), ' ');
  return text;
}

struct Case {
  const char* name;
  // Prepares the folder; returns the path handed to the reader.
  std::function<std::string(EditSessionFolder&)> prepare;
  Outcome expected;
};

std::string valid(EditSessionFolder& f) { return f.write(f.request().dump()); }

// Order matters here: the command test sends the first case of each outcome through all three
// commands. That case has to return an absolute path, because a relative one is skipped there
// after its outcome has already been marked as seen. The two size cases sit on either side of the
// limit, 4 × 1024 × 1024 = 4,194,304 bytes, which is itself still accepted.
const Case kCases[] = {
    {"valid request", valid, Outcome::read},
    {"exactly 4,194,304 bytes", [](auto& f) { return f.write(padded(f.request(), 4194304)); }, Outcome::read},
    {"4,194,305 bytes", [](auto& f) { return f.write(padded(f.request(), 4194305)); }, Outcome::refused},
    {"empty file", [](auto& f) { return f.write(""); }, Outcome::refused},
    {"through ..",
     [](auto& f) {
       // The valid file has to exist, since the path with `..` leads to that same file. The
       // refusal then comes from how the path is spelled, not from a missing file.
       valid(f);
       return f.exports + "/../exports/" + testing::kRequestName;
     },
     Outcome::refused},
    {"leading ~", [](auto&) { return std::string("~/exports/") + testing::kRequestName; }, Outcome::refused},
    {"symbolic link to a valid file",
     [](auto& f) {
       // The target carries a well-formed request name and valid content, so the link is the only
       // thing left to refuse.
       const std::string target = f.write(f.request().dump(), ".velmora-edit-request-0f8fad5b-d9cb-469f-a165-708677289500.json");
       fs::create_symlink(target, f.request_path());
       return f.request_path();
     },
     Outcome::refused},
    {"exports folder a symbolic link",
     [](auto& f) {
       valid(f);
       // The file is written before the rename and moves along with the folder. It can still be
       // reached through the link, so the refusal is about the linked folder.
       fs::rename(f.exports, f.session + "/real-exports");
       fs::create_directory_symlink(f.session + "/real-exports", f.exports);
       return f.request_path();
     },
     Outcome::refused},
    {"suffix in capitals",
     [](auto& f) { return f.write(f.request().dump(), ".velmora-edit-request-5b3f1c2e-8d4a-4f6b-9c1d-2e3f4a5b6c7d.JSON"); },
     Outcome::refused},
    {"nothing between prefix and suffix",
     [](auto& f) { return f.write(f.request().dump(), ".velmora-edit-request-.json"); }, Outcome::refused},
    {"a word instead of a UUID",
     [](auto& f) { return f.write(f.request().dump(), ".velmora-edit-request-latest.json"); }, Outcome::refused},
    {"folder not named exports",
     [](auto& f) {
       fs::create_directory(f.session + "/Exports");
       const std::string path = f.session + "/Exports/" + testing::kRequestName;
       native::testing::write_file(path, f.request().dump());
       return path;
     },
     Outcome::refused},
    {"no exports folder",
     [](auto& f) {
       // fs::remove deletes a directory only when it is empty, which holds because nothing has
       // been written yet. A missing folder is a platform error, whereas a missing file in an
       // existing folder, the next case, is a refusal.
       fs::remove(f.exports);
       return f.request_path();
     },
     Outcome::platformError},
    {"no file in exports", [](auto& f) { return f.request_path(); }, Outcome::refused},
    {"a folder by the file's name",
     [](auto& f) {
       fs::create_directory(f.request_path());
       return f.request_path();
     },
     Outcome::refused},
    {"another session's id",
     [](auto& f) {
       Json r = f.request();
       r["sessionId"] = "1f8fad5b-d9cb-469f-a165-70867728950e";
       return f.write(r.dump());
     },
     Outcome::refused},
    {"output in the session folder",
     [](auto& f) {
       Json r = f.request();
       r["outputPath"] = f.session + "/out.mp4";
       return f.write(r.dump());
     },
     Outcome::refused},
    {"output in a sibling folder",
     [](auto& f) {
       // The path of this folder begins with the full path of exports, so a prefix comparison that
       // ignores the separator would let it through.
       Json r = f.request();
       r["outputPath"] = f.session + "/exports-old/out.mp4";
       return f.write(r.dump());
     },
     Outcome::refused},
    {"output refused by the request checks",
     [](auto& f) {
       // The folder is right and only the extension is wrong, which is why the answer is
       // invalidRequest and not refused.
       Json r = f.request();
       r["outputPath"] = f.exports + "/out.mov";
       return f.write(r.dump());
     },
     Outcome::invalidRequest},
    {"not JSON", [](auto& f) { return f.write("hello"); }, Outcome::platformError},
    {"project without clips",
     [](auto& f) {
       Json r = f.request();
       r["project"].erase("clips");
       return f.write(r.dump());
     },
     Outcome::platformError},
};

TEST(EditRequestFile, PlaceNameKindAndSizeOfTheFile) {
  const blocking::ExportsFolderRequestFile reader;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, because the preparations rename, remove and replace parts of it.
    EditSessionFolder folder;
    const std::string path = c.prepare(folder);
    const auto result = reader.read(path);
    EXPECT_EQ(outcome_of(result), c.expected);
  }
}

TEST(EditRequestFile, TwoReadsGiveEqualRequestsAndLeaveTheFileAsItWas) {
  const blocking::ExportsFolderRequestFile reader;
  EditSessionFolder folder;
  const std::string path = valid(folder);
  const std::string before = read_file(path);
  const auto first = reader.read(path), second = reader.read(path);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->session_id, video_edit_models::testing::kSession);
  EXPECT_EQ(read_file(path), before);
}

TEST(EditRequestFile, FileOfAnotherOwnerIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  EditSessionFolder folder;
  const std::string path = valid(folder);
  // Without a successful chown the file would still belong to the user running the test and the
  // check would prove nothing. Mode 0644 then leaves it readable to everyone, so the refusal
  // cannot come from a failed open.
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(outcome_of(blocking::ExportsFolderRequestFile().read(path)), Outcome::refused);
}

// Builds the complete failure line, final newline included, because the tests compare standard
// output as a whole. The texts are inserted without JSON escaping, so they must not contain quotes
// or backslashes.
std::string reply(const char* code, const char* message) {
  return std::string(R"({"error":{"code":")") + code + R"(","message":")" + message +
         R"(","recoverable":true},"ok":false,"schemaVersion":1})" + "\n";
}

const std::string kInvalid = reply("invalidRequest", "The video edit export request is invalid.");
const std::string kUnexpected = reply("internalError", "The native helper encountered an unexpected error.");
const std::string kNotExported = reply("editExportFailed", "The edited video could not be exported.");
const std::string kCaptionsFailed = R"({"data":{"cueCount":0,"status":"failed"},"ok":true,"schemaVersion":1})" "\n";

// 0 is the export and 1 the narration; any other number gives captions, which also passes a
// language and an audio choice.
std::vector<std::string> command_for(const std::string& path, int which) {
  switch (which) {
    case 0: return {"export-edit", "--request-file", path};
    case 1: return {"prepare-narration", "--request-file", path};
    default: return {"transcribe-captions", "--request-file", path, "--language", "en-US", "--audio", "microphone"};
  }
}

TEST(EditRequestFile, EveryFileCommandAnswersTheReadersOutcome) {
  struct Reply {
    Outcome outcome;
    std::string out;
    int status;
  };
  // A request that passes every check stops at the missing recording: the
  // export refuses it as a request fault, narration fails to read it.
  const Reply replies[] = {{Outcome::read, kNotExported, 1},
                           {Outcome::refused, kInvalid, 2},
                           {Outcome::invalidRequest, kInvalid, 2},
                           {Outcome::platformError, kUnexpected, 1}};
  // Every case through prepare-narration; the first case of each outcome
  // through all three commands.
  std::vector<Outcome> seen;
  for (const Case& c : kCases) {
    const bool first_of_outcome = std::find(seen.begin(), seen.end(), c.expected) == seen.end();
    if (first_of_outcome) seen.push_back(c.expected);
    for (int which : first_of_outcome ? std::vector{0, 1, 2} : std::vector{1}) {
      EditSessionFolder folder;
      const std::string path = c.prepare(folder);
      if (!path.starts_with("/")) continue;  // the argument parser refuses it before any reading
      const std::vector<std::string> args = command_for(path, which);
      SCOPED_TRACE(std::string(c.name) + ": " + args[0]);
      const std::string before = read_file(path);
      // The search finds an entry for every case because `replies` lists all four outcomes; a new
      // Outcome needs a row there before the result may be dereferenced.
      const auto expected = std::find_if(std::begin(replies), std::end(replies),
                                         [&](const Reply& r) { return r.outcome == c.expected; });
      const auto run = run_helper(args);
      // Captions answer a request that was read with a status: this folder
      // holds no recording to hear.
      const bool captions_read = which == 2 && c.expected == Outcome::read;
      const bool export_read = which == 0 && c.expected == Outcome::read;
      // The three commands differ only for a request that was read. Captions give kCaptionsFailed
      // with status 0, the export gives kInvalid with 2, and narration keeps the table's
      // kNotExported with 1. For the other outcomes the table row applies to whichever command
      // ran.
      EXPECT_EQ(run.out, captions_read ? kCaptionsFailed : export_read ? kInvalid : expected->out);
      EXPECT_EQ(run.status, captions_read ? 0 : export_read ? 2 : expected->status);
      EXPECT_EQ(read_file(path), before);
    }
  }
  // Guards the table itself: if the last case of some outcome were removed from kCases, fewer than
  // four would have been seen.
  EXPECT_EQ(seen.size(), std::size(replies));
}

TEST(EditRequestFile, RefusedExportCreatesNothingInExports) {
  struct Change {
    const char* name;
    std::function<void(Json&, const EditSessionFolder&)> apply;
  };
  const Change changes[] = {
      {"output in Exports", [](Json& r, auto& f) { r["outputPath"] = f.session + "/Exports/out.mp4"; }},
      {"output in exports-old", [](Json& r, auto& f) { r["outputPath"] = f.session + "/exports-old/out.mp4"; }},
      {"camera named Camera.mp4",
       [](Json& r, auto& f) { r["project"]["source"]["camera"]["path"] = f.session + "/Camera.mp4"; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    EditSessionFolder folder;
    Json request = folder.request();
    c.apply(request, folder);
    // Sends the same request once as a file and once as base64 on the command line, so both ways
    // in must refuse it. The request file is written while this list is built, before either run,
    // which is why it is the one entry expected in exports afterwards.
    for (const auto& args :
         {std::vector<std::string>{"export-edit", "--request-file", folder.write(request.dump())},
          std::vector<std::string>{"export-edit", "--request-json", core::base64::encode(request.dump())}}) {
      const auto run = run_helper(args);
      EXPECT_EQ(run.out, kInvalid);
      EXPECT_EQ(run.status, 2);
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder.exports)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{testing::kRequestName});
  }
}

}  // namespace
}  // namespace velmora::native::video_edit
