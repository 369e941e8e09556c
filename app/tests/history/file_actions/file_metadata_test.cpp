// The tags and comment commands on real files: extended attributes in the
// scratch folder (skipped where its file system keeps no user attributes),
// with the stored property lists decoded by Python's plistlib.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "../../delivery/delivery_test_support.h"
#include "history/file_actions/attribute_file.h"
#include "history/file_actions/metadata.h"
#include "history/file_actions/property_list.h"

namespace velmora::history::file_actions {
namespace {

using core::json::Json;
using delivery_testing::DeliveryFixture;
namespace fs = std::filesystem;

// Kept as std::string so that the names can go to the C calls through c_str() and serve as map
// keys.
const std::string kTags(kTagsAttribute);
const std::string kComment(kCommentAttribute);

Json unavailable_json() {
  return Json{{"code", "historyUnavailable"}, {"message", "The local file action is unavailable."}, {"recoverable", true}};
}

// The buffer has the size of the largest attribute value Linux allows, 65536 bytes, so a single
// call is enough. Any error gives nullopt, not only a missing attribute, while a stored empty
// value gives an empty string.
std::optional<std::string> attribute(const std::string& path, const std::string& name) {
  std::string buffer(65536, '\0');
  ssize_t n = ::getxattr(path.c_str(), name.c_str(), buffer.data(), buffer.size());
  if (n < 0) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

// Flag 0 creates the attribute or replaces it. A failed ASSERT here leaves only this helper: the
// test is marked as failed but goes on.
void set_attribute(const std::string& path, const std::string& name, const std::string& value) {
  ASSERT_EQ(::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0);
}

// What Python's plistlib makes of the attribute, as its repr.
std::string plistlib_view(const std::string& path, const std::string& name) {
  // The name and the path stand in single quotes, so neither may contain one. If a tool in the
  // pipe fails, nothing reaches standard output and the result is an empty string, which no
  // expected repr equals.
  std::string command = "getfattr --only-values -n '" + name + "' '" + path +
                        "' | python3 -c 'import plistlib,sys;print(repr(plistlib.loads(sys.stdin.buffer.read())))'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "<no pipe>";
  std::string out;
  char chunk[256];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
  ::pclose(pipe);
  // Drops the line feed that Python's print adds, so that tests can compare with the bare repr.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

struct MetadataFixture : ::testing::Test {
  DeliveryFixture f;
  std::string path;
  std::string id;

  void SetUp() override {
    path = f.temp.file("shot.png");
    history::test_support::write_file(path, delivery_testing::png(2, 2));
    // A harmless attribute is tried first. Where it is refused, the skip in SetUp also keeps the
    // test body from running, and the tests do not fail on such a file system.
    if (::setxattr(path.c_str(), "user.velmora-probe", "x", 1, 0) != 0) {
      GTEST_SKIP() << "the scratch folder's file system keeps no user extended attributes";
    }
    ::removexattr(path.c_str(), "user.velmora-probe");
    auto item = f.library->record_external_screenshot(path, history::types::HistoryMimeType::png, 2, 2);
    ASSERT_TRUE(item);
    id = item->id;
  }

  velmora::commands::testing::Answer update(const Json& metadata, const std::string& label = "history") {
    return f.call("update_history_finder_metadata", {{"id", id}, {"metadata", metadata}}, label);
  }
  velmora::commands::testing::Answer read(const std::string& label = "history") {
    return f.call("history_finder_metadata", {{"id", id}}, label);
  }
  // A snapshot of both attributes in which an absent one (nullopt) differs from one stored empty,
  // so a comparison also notices an attribute that was merely created.
  std::map<std::string, std::optional<std::string>> attributes() const {
    return {{kTags, attribute(path, kTags)}, {kComment, attribute(path, kComment)}};
  }
};

TEST_F(MetadataFixture, UpdateKeepsColoursAndReadsNamesBack) {
  // A stored entry can be the tag's name followed by a line feed and a number. Callers of the
  // commands see and send only the name.
  set_attribute(path, kTags, *binary_string_array({"Red\n6"}));
  auto updated = update({{"schemaVersion", 1}, {"tags", {"Red", "Blue"}}, {"comment", "a\tb"}});
  ASSERT_TRUE(updated.reply.ok) << updated.reply.value.dump();
  EXPECT_TRUE(updated.reply.value.is_null());
  // The request said just "Red", and the stored "Red\n6" was kept for it; "Blue" had no earlier
  // entry and is written bare.
  EXPECT_EQ(plistlib_view(path, kTags), "['Red\\n6', 'Blue']");
  EXPECT_EQ(plistlib_view(path, kComment), "'a\\tb'");
  // Comparing the dumped text also fixes the order of the keys, which comparing parsed values
  // might not.
  EXPECT_EQ(read().reply.value.dump(), R"({"schemaVersion":1,"tags":["Red","Blue"],"comment":"a\tb"})");

  // Clearing stores an empty array and an empty string; the attributes are not removed.
  ASSERT_TRUE(update({{"schemaVersion", 1}, {"tags", Json::array()}, {"comment", ""}}).reply.ok);
  EXPECT_EQ(plistlib_view(path, kTags), "[]");
  EXPECT_EQ(plistlib_view(path, kComment), "''");
  EXPECT_EQ(read().reply.value.dump(), R"({"schemaVersion":1,"tags":[],"comment":""})");
}

TEST_F(MetadataFixture, RefusalsLeaveTheAttributesAlone) {
  set_attribute(path, kTags, *binary_string_array({"Red\n6"}));
  const auto before = attributes();
  Json seventeen = Json::array();
  // One above the limit of 16. Repeated tags are allowed, so the count alone is what refuses this
  // list.
  for (int i = 0; i < 17; ++i) seventeen.push_back("t");
  struct Case {
    const char* name;
    Json metadata;
    std::string label;
  };
  // The first two cases carry values outside the limits from an allowed window; the last two carry
  // valid values from windows that may not edit metadata.
  const Case cases[] = {
      {"seventeen tags", {{"schemaVersion", 1}, {"tags", seventeen}, {"comment", ""}}, "history"},
      {"carriage return", {{"schemaVersion", 1}, {"tags", {"a"}}, {"comment", "a\rb"}}, "history"},
      {"quick history window", {{"schemaVersion", 1}, {"tags", {"a"}}, {"comment", ""}}, "history-quick"},
      {"coordinator", {{"schemaVersion", 1}, {"tags", {"a"}}, {"comment", ""}}, "coordinator"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(update(c.metadata, c.label).reply.value, unavailable_json());
    EXPECT_EQ(attributes(), before);
  }
  // Reading is refused to the quick history window as well, not only writing.
  EXPECT_EQ(read("history-quick").reply.value, unavailable_json());
  // A sixth key is the bridge's argument error, before the body runs.
  auto extra = update({{"schemaVersion", 1}, {"tags", Json::array()}, {"comment", ""}, {"more", 1}});
  EXPECT_FALSE(extra.reply.ok);
  EXPECT_TRUE(extra.reply.value.is_string());
  EXPECT_EQ(attributes(), before);
}

TEST_F(MetadataFixture, StoredValuesAreReadInEveryFormatAndCheckedAgainstTheLimits) {
  // nullopt leaves the attribute absent in that case.
  struct Case {
    const char* name;
    std::optional<std::string> tags;
    std::optional<std::string> comment;
    Json expected;
  };
  std::string twenty = "(";
  // Builds an OpenStep array of twenty bare words, (t,t,...,t), with no comma before the first. It
  // parses well, so its refusal shows that the limit of 16 tags also holds for values already on
  // the file.
  for (int i = 0; i < 20; ++i) twenty += std::string(i ? "," : "") + "t";
  twenty += ")";
  // In the OpenStep case the raw strings hand the backslashes to the property list reader, which
  // turns them into real characters. The tag then loses its "\n2", and in the comment both CR LF
  // and the lone CR come out as a line feed.
  const Case cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, {{"schemaVersion", 1}, {"tags", Json::array()}, {"comment", ""}}},
      {"OpenStep text", R"(("Green\n2", Blue))", R"("line\r\nnext\rlast")",
       {{"schemaVersion", 1}, {"tags", {"Green", "Blue"}}, {"comment", "line\nnext\nlast"}}},
      {"XML", "<plist version=\"1.0\"><array><string>A</string></array></plist>", std::nullopt,
       {{"schemaVersion", 1}, {"tags", {"A"}}, {"comment", ""}}},
      {"tags not an array", *binary_string("Red"), std::nullopt, unavailable_json()},
      {"tags not a property list", "\x01\x02", std::nullopt, unavailable_json()},
      {"comment not a string", std::nullopt, *binary_string_array({}), unavailable_json()},
      {"twenty tags", twenty, std::nullopt, unavailable_json()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::removexattr(path.c_str(), kTags.c_str());
    ::removexattr(path.c_str(), kComment.c_str());
    // Both attributes were removed just before, so nothing stored by the previous case can show
    // through.
    if (c.tags) set_attribute(path, kTags, *c.tags);
    if (c.comment) set_attribute(path, kComment, *c.comment);
    EXPECT_EQ(read().reply.value, c.expected);
  }
  // Unreadable tags are replaced by an update, and a too-large value blocks it.
  set_attribute(path, kTags, "\x01\x02");
  ASSERT_TRUE(update({{"schemaVersion", 1}, {"tags", {"A"}}, {"comment", ""}}).reply.ok);
  EXPECT_EQ(plistlib_view(path, kTags), "['A']");
  // One byte over the limit of 32768. setxattr is called directly below because set_attribute
  // would fail the test where the file system does not take a value of this size.
  const std::string large(32769, 'a');
  if (::setxattr(path.c_str(), kComment.c_str(), large.data(), large.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no attribute value over 32768 bytes, so the read limit is not reached";
  }
  const auto before = attributes();
  EXPECT_EQ(read().reply.value, unavailable_json());
  // The new values are valid in themselves; it is the stored comment that blocks the update, and
  // the tags must not have been changed by then either.
  EXPECT_EQ(update({{"schemaVersion", 1}, {"tags", {"B"}}, {"comment", ""}}).reply.value, unavailable_json());
  EXPECT_EQ(attributes(), before);
}

TEST_F(MetadataFixture, MediaThatIsNoLongerAPlainFileIsRefused) {
  const std::string target = f.temp.file("real.png");
  fs::rename(path, target);
  const Json metadata{{"schemaVersion", 1}, {"tags", {"A"}}, {"comment", ""}};
  // The history lookup may already call such a file missing; either way the
  // answer is a refusal and nothing reaches the file behind a link.
  auto refused = [&] {
    // Both commands run while the list is built, the read before the update, and each must be
    // refused.
    for (const auto& answer : {read(), update(metadata)}) {
      EXPECT_FALSE(answer.reply.ok);
      EXPECT_EQ(answer.reply.value["code"], "historyUnavailable");
    }
  };
  fs::create_symlink(target, path);
  refused();
  // Looks at the real file behind the link: a write that followed the link would have left its
  // tags there.
  EXPECT_FALSE(attribute(target, kTags));
  // Removes the link itself; the file it points to stays.
  fs::remove(path);
  fs::create_directory(path);
  refused();
  fs::remove(path);
  // A FIFO in the file's place must not block the lookup.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // Nobody opens the other end of the FIFO, so an open that waits for a writer would hang the test
  // here instead of failing it.
  refused();
}

// An attribute store in memory whose writes can be made to fail or to be
// stored altered, so the roll-back order shows.
class ScriptedFile final : public AttributeFile {
 public:
  // The transparent std::less<> lets find() take a string_view without building a string first.
  std::map<std::string, std::string, std::less<>> values;
  std::string fail_set;      // a set of this name fails
  std::string alter_set;     // a set of this name stores other bytes
  std::vector<std::string> calls;

  // Reading does not fail here; an absent name is a success with an empty optional, as distinct
  // from an AttributeFailure.
  std::expected<std::optional<std::string>, AttributeFailure> read(std::string_view name) override {
    auto it = values.find(name);
    if (it == values.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  std::expected<void, AttributeFailure> set(std::string_view name, std::string_view value) override {
    // Logged before the failure check, so refused writes appear in calls too. Only the part after
    // the last colon is kept; without a colon, rfind gives npos, npos + 1 wraps to 0 and the whole
    // name is logged.
    calls.push_back("set " + std::string(name.substr(name.rfind(':') + 1)));
    if (name == fail_set) return std::unexpected(AttributeFailure{});
    values[std::string(name)] = name == alter_set ? *binary_string("altered") : std::string(value);
    // The alteration works once. A later set of the same name stores what it is given, so
    // restoring an earlier value would not be altered in turn.
    alter_set = name == alter_set ? "" : alter_set;
    return {};
  }
  std::expected<void, AttributeFailure> remove(std::string_view name) override {
    calls.push_back("remove " + std::string(name.substr(name.rfind(':') + 1)));
    values.erase(std::string(name));
    return {};
  }
};

TEST(MetadataRollBack, FailedOrAlteredWritesRestoreTheEarlierValues) {
  const velmora::commands::FinderMetadata request{1, {"A"}, "note"};
  const std::string earlier_tags = *binary_string_array({"Red\n6"});
  struct Case {
    const char* name;
    bool had_tags;
    std::string fail_set;
    std::string alter_set;
    std::vector<std::string> calls;
  };
  // Tags are written first, then the comment, and only what was written is undone. A refused
  // comment leaves just the tags to restore: set again if they existed, removed if not. When the
  // read-back differs, both were written, so the tags are set back and the comment, absent before,
  // is removed.
  const Case cases[] = {
      {"tags refused", true, kTags, "", {"set _kMDItemUserTags"}},
      {"comment refused, tags existed", true, kComment, "",
       {"set _kMDItemUserTags", "set kMDItemFinderComment", "set _kMDItemUserTags"}},
      {"comment refused, no tags before", false, kComment, "",
       {"set _kMDItemUserTags", "set kMDItemFinderComment", "remove _kMDItemUserTags"}},
      {"read-back differs", true, "", kComment,
       {"set _kMDItemUserTags", "set kMDItemFinderComment", "set _kMDItemUserTags", "remove kMDItemFinderComment"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFile file;
    if (c.had_tags) file.values[kTags] = earlier_tags;
    const auto before = file.values;
    file.fail_set = c.fail_set;
    file.alter_set = c.alter_set;
    auto written = write_metadata(file, request);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), unavailable());
    EXPECT_EQ(file.calls, c.calls);
    // The call list shows the order of the steps; this shows that they really bring back the
    // earlier values, including the absence of an attribute.
    EXPECT_EQ(file.values, before);
  }
}

}  // namespace
}  // namespace velmora::history::file_actions
