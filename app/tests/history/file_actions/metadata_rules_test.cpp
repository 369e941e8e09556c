/*
 * Checks the rules behind the file commands on plain values, without files or a shell: which tags
 * and comments are valid, how new tag names take over stored entries, how property lists are read
 * and written, and which id lists a drag accepts. Most checks are tables whose rows put a value at
 * a limit next to one just past it. The property list tests read hand-written text and XML and
 * feed the binary writer's output back to the parser. The tests share no state, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include "history/file_actions/delivery.h"
#include "history/file_actions/metadata_rules.h"
#include "history/file_actions/property_list.h"

namespace velmora::history::file_actions {
namespace {

using velmora::commands::FinderMetadata;

// The count is in pieces and not in bytes: 64 pieces of a three-byte character make 192 bytes.
std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(FinderMetadataRules, LimitsCountScalarValuesAndRefuseControls) {
  struct Case {
    const char* name;
    FinderMetadata metadata;
    bool valid;
  };
  const std::vector<std::string> sixteen(16, "t");
  const std::vector<std::string> seventeen(17, "t");
  // Lengths count Unicode scalar values: 64 three-byte characters fit in a tag and 65 do not, and
  // a comment of 2048 two-byte characters passes at 4096 bytes. A tag needs something other than
  // white space, U+3000 included, but may be padded. Tags refuse control characters; comments
  // allow just tab and line feed among those tried. The last two rows are invalid UTF-8: a lead
  // byte without its continuation, and an encoded surrogate.
  const Case cases[] = {
      {"empty", {1, {}, ""}, true},
      {"schema 2", {2, {}, ""}, false},
      {"sixteen tags", {1, sixteen, ""}, true},
      {"seventeen tags", {1, seventeen, ""}, false},
      {"64 CJK characters", {1, {repeat("\xE6\xBC\xA2", 64)}, ""}, true},
      {"65 CJK characters", {1, {repeat("\xE6\xBC\xA2", 65)}, ""}, false},
      {"empty tag", {1, {""}, ""}, false},
      {"spaces only", {1, {"   "}, ""}, false},
      {"ideographic space only", {1, {"\xE3\x80\x80"}, ""}, false},
      {"padded tag", {1, {" Red "}, ""}, true},
      {"tab in tag", {1, {"a\tb"}, ""}, false},
      {"line feed in tag", {1, {"Red\n6"}, ""}, false},
      {"C1 in tag", {1, {"a\xC2\x85"}, ""}, false},
      {"duplicate tags", {1, {"Red", "Red"}, ""}, true},
      {"comment of 2048", {1, {}, repeat("\xC3\xA9", 2048)}, true},
      {"comment of 2049", {1, {}, repeat("a", 2049)}, false},
      {"tab and line feed", {1, {}, "a\tb\nc"}, true},
      {"carriage return", {1, {}, "a\r\nb"}, false},
      {"next line", {1, {}, "a\xC2\x85"}, false},
      {"delete", {1, {}, "a\x7F"}, false},
      {"not UTF-8", {1, {}, "\xC3"}, false},
      {"surrogate", {1, {"\xED\xA0\x80"}, ""}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(metadata_is_valid(c.metadata), c.valid);
  }
}

TEST(FinderMetadataRules, MergeKeepsColouredEntriesOfTagsThatStay) {
  const std::vector<std::string> earlier = {"Red\n6", "Green\n2", "red"};
  // Names are compared exactly, up to the line feed. "RED" matches neither "Red" nor "red" and
  // stays bare, while a repeated "Red" takes the stored entry both times. The result follows the
  // order of the request, and the stored "red", which was not asked for, is dropped.
  EXPECT_EQ(merge_tag_entries({"Red", "Blue", "Green", "RED", "Red"}, earlier),
            (std::vector<std::string>{"Red\n6", "Blue", "Green\n2", "RED", "Red\n6"}));
  EXPECT_EQ(merge_tag_entries({}, earlier), std::vector<std::string>{});
}

TEST(FinderMetadataRules, ReadCommentsGetLineFeedsOnly) {
  // CR LF counts as one break, but LF CR is a line feed followed by a lone CR and so becomes two.
  EXPECT_EQ(normalize_line_breaks("a\r\nb\rc\n\rd\r"), "a\nb\nc\n\nd\n");
}

TEST(PropertyLists, OpenStepTextReadsStringsAndArrays) {
  using Kind = PropertyValue::Kind;
  struct Case {
    const char* text;
    // nullopt means that the text cannot be parsed. Valid text of another kind, such as a
    // dictionary, gives a default PropertyValue instead.
    std::optional<PropertyValue> expected;
  };
  // Array members that are not strings become nullopt but keep their place, and a comma after the
  // last member is allowed. \U00e9 is read as a UTF-16 code and \101 as octal, giving é and A. The
  // expected "\xC3\xA9" "A" is split because the compiler would otherwise take the A as another
  // hex digit.
  const Case cases[] = {
      {R"("Red\n6")", PropertyValue{Kind::string, "Red\n6", {}}},
      {"bare.word-1", PropertyValue{Kind::string, "bare.word-1", {}}},
      {R"( ( "Red\n6", Blue, ) )", PropertyValue{Kind::array, "", {"Red\n6", "Blue"}}},
      {"()", PropertyValue{Kind::array, "", {}}},
      {R"(( "a", ("nested"), {k = v;}, <0a0b> ))", PropertyValue{Kind::array, "", {"a", std::nullopt, std::nullopt, std::nullopt}}},
      {R"(/* note */ "\U00e9\101" // end)", PropertyValue{Kind::string, "\xC3\xA9" "A", {}}},
      {"{a = b;}", PropertyValue{}},
      {R"(("unterminated")", std::nullopt},
      {R"("a" "b")", std::nullopt},
      {"(a b)", std::nullopt},
      {"", std::nullopt},
      {"/* open", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_property_list(c.text), c.expected);
  }
  // The brackets balance, so it is the nesting of 40 levels that is refused.
  EXPECT_EQ(parse_property_list(std::string(40, '(') + std::string(40, ')')), std::nullopt);
}

TEST(PropertyLists, BinaryWritesReadBackAndXmlIsRead) {
  using Kind = PropertyValue::Kind;
  auto array = binary_string_array({"Red\n6", "\xE6\xBC\xA2"});
  ASSERT_TRUE(array);
  EXPECT_TRUE(array->starts_with("bplist00"));
  EXPECT_EQ(parse_property_list(*array), (PropertyValue{Kind::array, "", {"Red\n6", "\xE6\xBC\xA2"}}));
  auto text = binary_string("");
  ASSERT_TRUE(text);
  EXPECT_EQ(parse_property_list(*text), (PropertyValue{Kind::string, "", {}}));
  const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><string>Red</string><integer>3</integer></array></plist>)";
  // The integer leaves an empty place behind "Red" and does not make the whole list fail.
  EXPECT_EQ(parse_property_list(xml), (PropertyValue{Kind::array, "", {"Red", std::nullopt}}));
  // The right header alone is not enough; the rest must parse as well.
  EXPECT_EQ(parse_property_list("bplist00garbage"), std::nullopt);
}

TEST(DragIds, AcceptOneToFiftyDistinctHyphenatedIds) {
  auto id = [](int n) {
    // 36 characters and the closing zero. The number fills the first group, so different n give
    // different ids: 10 becomes 0000000a.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-000000000000", n);
    return std::string(text);
  };
  std::vector<std::string> fifty;
  for (int i = 0; i < 50; ++i) fifty.push_back(id(i));
  std::vector<std::string> fifty_one = fifty;
  // The added id is distinct too, so only the count can refuse this list.
  fifty_one.push_back(id(50));
  const std::string lower = "0a1b2c3d-0000-4000-8000-00000000000a";
  struct Case {
    const char* name;
    std::vector<std::string> ids;
    bool valid;
  };
  // Either letter case is accepted, but duplicates are found without regard to case, so the same
  // id in lower and upper case is refused as a pair.
  const Case cases[] = {
      {"one", {lower}, true},
      {"upper case", {"0A1B2C3D-0000-4000-8000-00000000000A"}, true},
      {"fifty", fifty, true},
      {"fifty-one", fifty_one, false},
      {"empty", {}, false},
      {"braced", {"{" + lower + "}"}, false},
      {"no hyphens", {"0a1b2c3d000040008000" "00000000000a"}, false},
      {"same ignoring case", {lower, "0A1B2C3D-0000-4000-8000-00000000000A"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validate_drag_ids(c.ids).has_value(), c.valid);
  }
}

}  // namespace
}  // namespace velmora::history::file_actions
