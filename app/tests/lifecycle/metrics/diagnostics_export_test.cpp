/*
 * Checks the export of the metrics summary to a file chosen by the user, first by calling the
 * function directly and then through the command bridge. The direct tests compare the exact text,
 * the file mode and the reason for each refused path. Through the bridge only the settings window
 * gets a file, and the refusals tried there come back as one and the same error.
 */
#include "lifecycle/metrics/diagnostics_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../commands/bridge_harness.h"

namespace velmora::lifecycle::metrics {
namespace {

namespace fs = std::filesystem;
using core::json::Json;

struct TempFolder {
  TempFolder() {
    // mkdtemp replaces the X characters in place, so it needs this writable string and not a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "velmora-diag-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path); }
  fs::path path;
};

// A file that cannot be opened gives an empty string, which the comparisons then report as a
// mismatch.
std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const Json kUnavailable = Json::parse(
    R"({"code":"diagnosticsUnavailable","message":"Privacy-safe diagnostics could not be exported.","recoverable":true})");

TEST(DiagnosticsExport, FreshServiceWritesTheEmptySummaryPrivately) {
  TempFolder temp;
  const fs::path target = temp.path / "d.json";
  ASSERT_TRUE(blocking::export_diagnostics(bridge::MetricsService{}.summary(), target));
  EXPECT_EQ(read(target), "{\n  \"schemaVersion\": 1,\n  \"eventCapacity\": 512,\n  \"eventCount\": 0,\n"
                          "  \"operations\": []\n}\n");
  struct stat metadata {};
  ASSERT_EQ(::stat(target.c_str(), &metadata), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(metadata.st_mode & 0777, 0600u);
  // Exactly one entry in the folder means that the export left no helper file beside its result.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path), fs::directory_iterator{}), 1);
}

TEST(DiagnosticsExport, DestinationRules) {
  TempFolder temp;
  fs::create_directory(temp.path / "sub");
  std::ofstream(temp.path / "old.json") << "old";
  std::ofstream(temp.path / "real.json") << "real";
  fs::create_symlink(temp.path / "real.json", temp.path / "link.json");
  struct Case {
    fs::path destination;
    std::optional<ExportRefusal> refusal;
  };
  // The ending is compared with case, and a file called just .json has no extension in
  // std::filesystem. A single dot in the path is fine, but a parent component is refused even
  // where it would lead back to a valid folder. An existing regular file is replaced.
  const Case cases[] = {
      {temp.path / "old.json", std::nullopt},
      {temp.path / "." / "dot.json", std::nullopt},
      {temp.path / "d.JSON", ExportRefusal::not_json},
      {temp.path / ".json", ExportRefusal::not_json},
      {temp.path / "d.json.txt", ExportRefusal::not_json},
      {"relative/d.json", ExportRefusal::not_absolute},
      {temp.path / "sub" / ".." / "d.json", ExportRefusal::parent_component},
      {temp.path / "missing" / "d.json", ExportRefusal::no_parent_folder},
      {temp.path / "real.json" / "d.json", ExportRefusal::no_parent_folder},
      {temp.path / "link.json", ExportRefusal::symbolic_link},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination.string());
    auto result = blocking::export_diagnostics(bridge::MetricsService{}.summary(), c.destination);
    if (c.refusal) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *c.refusal);
    } else {
      EXPECT_TRUE(result);
      EXPECT_TRUE(read(c.destination).starts_with("{\n  \"schemaVersion\": 1,"));
    }
  }
  // Neither the link nor the file it points to may change when the link is refused.
  EXPECT_EQ(read(temp.path / "real.json"), "real");
  EXPECT_TRUE(fs::is_symlink(temp.path / "link.json"));
}

TEST(DiagnosticsExport, OnlyTheSettingsWindowMayExport) {
  TempFolder temp;
  commands::testing::BridgeHarness harness;
  harness.register_state();
  const std::string target = (temp.path / "d.json").string();
  auto refused = harness.call("export_diagnostics", Json{{"destination", target}}, "history");
  EXPECT_FALSE(refused.reply.ok);
  EXPECT_EQ(refused.reply.value, kUnavailable);
  EXPECT_FALSE(fs::exists(target));

  // A relative path from the permitted window gets the same reply as the wrong window, so the
  // caller does not learn the reason.
  auto bad = harness.call("export_diagnostics", Json{{"destination", "d.json"}}, "settings");
  EXPECT_EQ(bad.reply.value, kUnavailable);

  auto written = harness.call("export_diagnostics", Json{{"destination", target}}, "settings");
  EXPECT_TRUE(written.reply.ok);
  EXPECT_TRUE(fs::is_regular_file(target));
}

}  // namespace
}  // namespace velmora::lifecycle::metrics
