/*
 * Exercises JSON from text to value and back: parsing with either duplicate policy, typed reads of
 * members, sorted copies and writing. Many checks compare an exact error code or exact text, so a
 * change in member order, number form or choice of error shows here. Typed reads go from a parsed
 * document through Fields into a record's from_json, and the path handed along lets an error name
 * its place. The parser and writer are also checked against each other by round trips.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::core::json {
namespace {

TEST(JsonParse, RefusesRepeatedMembersAtAnyDepth) {
  struct Case {
    const char* text;
    std::optional<JsonErrorCode> error;
  };
  const Case cases[] = {
      {R"({"a":1,"b":2})", std::nullopt},
      {R"({"a":1,"a":2})", JsonErrorCode::duplicate_member},
      {R"({"x":{"a":1,"a":1}})", JsonErrorCode::duplicate_member},
      {R"([{"a":1},{"a":1}])", std::nullopt},  // the same name in sibling objects is fine
      {R"({"a":1} x)", JsonErrorCode::syntax},
      {R"({"a":1,})", JsonErrorCode::syntax},
      {"", JsonErrorCode::syntax},
      {"[1,2", JsonErrorCode::syntax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_strict(c.text);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().code, *c.error);
    } else {
      EXPECT_TRUE(r);
    }
  }
  // Large objects are checked another way: a repeat far from its first use, and
  // member order kept.
  std::string wide = "{";
  // The loop leaves a trailing comma, so the text is not complete until a caller appends a final
  // member and the closing brace. That lets one prefix serve both the unique and the repeated
  // case.
  for (int i = 0; i < 40; ++i) wide += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  auto unique = parse_strict(wide + "\"last\":0}");
  ASSERT_TRUE(unique);
  // "last" sorts before "m0", so an object that sorted its members would begin with "last" here.
  EXPECT_EQ(unique->begin().key(), "m0");
  EXPECT_EQ((*unique)["m39"], 39);
  auto repeated = parse_strict(wide + "\"m3\":0}");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().code, JsonErrorCode::duplicate_member);
}

// `depth` objects or arrays, one inside the other, around a number.
std::string nested(std::size_t depth, std::string_view open, std::string_view close) {
  // The opening text is repeated, then a single 1, then the closing text: depth 2 with "[" and "]"
  // gives [[1]]. The extra byte reserved is for that digit.
  std::string text;
  text.reserve(depth * (open.size() + close.size()) + 1);
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += '1';
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonParse, RefusesNestingPastTheLimitWithoutExhaustingTheStack) {
  struct Case {
    std::size_t depth;
    std::string_view open;
    std::string_view close;
    // This counts containers, not repetitions. One round of the mixed pattern opens an array and
    // an object, so kMax / 2 + 1 rounds make kMax + 2 levels when kMax is even.
    std::size_t levels;  // objects and arrays in all
  };
  constexpr std::size_t kMax = kMaxNestingDepth;
  // 100,000 levels is what a hostile request sends: it must fail like any
  // other bad text, not take the stack down while being built or freed.
  const Case cases[] = {
      {kMax, "[", "]", kMax},
      {kMax + 1, "[", "]", kMax + 1},
      {kMax, "{\"a\":", "}", kMax},
      {kMax + 1, "{\"a\":", "}", kMax + 1},
      {kMax / 2, "[{\"a\":", "}]", kMax},
      {kMax / 2 + 1, "[{\"a\":", "}]", kMax + 2},
      {100'000, "[", "]", 100'000},
      {100'000, "{\"k\":", "}", 100'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.levels) + " levels of " + std::string(c.open));
    auto r = parse_strict(nested(c.depth, c.open, c.close));
    if (c.levels <= kMax) {
      ASSERT_TRUE(r) << r.error().message();
      auto copy = *r;  // copies and writes walk the value recursively
      EXPECT_TRUE(write(copy));
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().code, JsonErrorCode::too_deep);
    }
  }
  // An unclosed deep text fails on its depth before its end is reached.
  EXPECT_EQ(parse_strict(std::string(100'000, '[')).error().code, JsonErrorCode::too_deep);
}

TEST(JsonParse, BuildsWideAndDeepDocumentsExactly) {
  // Every level holds many members beside the one that goes deeper, so a
  // builder that moved values wrongly, or lost one while a parent grew, shows.
  std::string text;
  // The innermost siblings, such as [199,{}], add two levels below the 200 objects, so the text
  // nests 202 deep. That total must stay within kMaxNestingDepth or the parse fails before
  // anything is compared.
  constexpr int kLevels = 200;
  constexpr int kSiblings = 40;
  for (int level = 0; level < kLevels; ++level) {
    text += '{';
    for (int i = 0; i < kSiblings; ++i) text += "\"s" + std::to_string(i) + "\":[" + std::to_string(level) + ",{}],";
    text += "\"next\":";
  }
  text += "null";
  text += std::string(kLevels, '}');
  auto doc = parse_strict(text);
  ASSERT_TRUE(doc) << doc.error().message();
  // Walks down by pointer into doc instead of copying each subtree, so doc must stay alive and
  // unchanged during the loop.
  const Json* at = &*doc;
  for (int level = 0; level < kLevels; ++level) {
    SCOPED_TRACE(level);
    ASSERT_TRUE(at->is_object());
    ASSERT_EQ(at->size(), std::size_t{kSiblings + 1});
    EXPECT_EQ(at->begin().key(), "s0");
    // Each level stores its own number in its siblings: at level 7, s39 must be [7,{}]. A value
    // that landed under the wrong parent would carry another number.
    EXPECT_EQ((*at)["s39"], Json::array({level, Json::object()}));
    at = &(*at)["next"];
  }
  EXPECT_TRUE(at->is_null());
  // The text was built without spaces and with members in insertion order, which is what the
  // default writer produces, so the two can be compared byte for byte.
  EXPECT_EQ(write(*doc), text);

  // A flat object of many members keeps their order and finds a late repeat.
  std::string wide = "{";
  for (int i = 0; i < 200'000; ++i) wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  auto flat = parse_strict(wide + "\"end\":true}");
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->size(), 200'001u);
  EXPECT_EQ(std::prev(flat->end()).key(), "end");
  // The repeated name was first used almost 200,000 members earlier, so comparing only with nearby
  // members would miss it.
  EXPECT_EQ(parse_strict(wide + "\"k199998\":0}").error().code, JsonErrorCode::duplicate_member);
}

// The stored forms that were always read by the plain parser keep the later of
// two members, at the first one's place, small objects and large alike.
TEST(JsonParse, KeepingTheLastDuplicateReplacesInPlace) {
  // The later a takes the value 3 but stays ahead of b, and the nested x changes from a number to
  // an array, so the replacement need not have the same type.
  auto small = parse(R"({"a":1,"b":{"x":1,"x":[2]},"a":3})", Duplicates::keep_last);
  ASSERT_TRUE(small);
  EXPECT_EQ(write(*small), std::string(R"({"a":3,"b":{"x":[2]}})"));
  std::string wide = "{";
  for (int i = 0; i < 40; ++i) wide += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  auto large = parse(wide + "\"m3\":\"late\",\"m39\":null}", Duplicates::keep_last);
  ASSERT_TRUE(large);
  // Two of the forty names are repeated, yet the count stays 40: a repeat replaces a value and
  // adds no member.
  EXPECT_EQ(large->size(), 40u);
  EXPECT_EQ(std::next(large->begin(), 3).key(), "m3");
  EXPECT_EQ((*large)["m3"], "late");
  EXPECT_TRUE((*large)["m39"].is_null());
  // Keeping duplicates does not lift the depth limit. The 300 brackets show this only while
  // kMaxNestingDepth is below 300.
  EXPECT_EQ(parse(std::string(300, '[') + std::string(300, ']'), Duplicates::keep_last).error().code,
            JsonErrorCode::too_deep);
}

TEST(JsonSortedCopy, SortsEveryObjectAndKeepsArrayOrder) {
  auto doc = parse_strict(R"({"b":[{"y":1,"x":2},3],"a":{"d":null,"c":"t"},"ü":0,"Z":1})");
  ASSERT_TRUE(doc);
  // Names sort by their bytes: "Z" is 0x5A, "a" is 0x61, and "ü" starts with 0xC3 in UTF-8, so it
  // comes last. The object inside the array is sorted too, while the array keeps its own order.
  EXPECT_EQ(write(sorted_copy(*doc)), std::string(R"({"Z":1,"a":{"c":"t","d":null},"b":[{"x":2,"y":1},3],"ü":0})"));
  EXPECT_EQ(sorted_copy(Json(5)), Json(5));
}

TEST(JsonRead, KeepsIntegersApartFromFloatsAndChecksWidths) {
  // The spelling in the text decides the kind of number: 1920 is an integer, while 1920.0 and 1e3
  // are floats although their values are whole. Integer reads refuse the floats, but a double read
  // accepts an integer.
  auto doc = parse_strict(R"({"i":1920,"f":1920.0,"e":1e3,"neg":-1,"big":4294967296,"max64":18446744073709551615})");
  ASSERT_TRUE(doc);
  auto fields = Fields::object(*doc, "");
  ASSERT_TRUE(fields);

  EXPECT_EQ(fields->required<std::uint32_t>("i"), 1920u);
  EXPECT_EQ(fields->required<std::int32_t>("f").error().code, JsonErrorCode::out_of_range);
  EXPECT_EQ(fields->required<std::int64_t>("e").error().code, JsonErrorCode::out_of_range);
  EXPECT_EQ(fields->required<double>("i"), 1920.0);
  EXPECT_EQ(fields->required<double>("e"), 1000.0);
  EXPECT_EQ(fields->required<std::uint32_t>("neg").error().code, JsonErrorCode::out_of_range);
  EXPECT_EQ(fields->required<std::int32_t>("neg"), -1);
  // 4294967296 is 2^32, one more than a 32-bit unsigned integer can hold, so only the wider read
  // below succeeds.
  EXPECT_EQ(fields->required<std::uint32_t>("big").error().code, JsonErrorCode::out_of_range);
  EXPECT_EQ(fields->required<std::int64_t>("big"), 4294967296);
  // 18446744073709551615 is 2^64 - 1, which fits the unsigned 64-bit type exactly and overflows
  // the signed one.
  EXPECT_EQ(fields->required<std::int64_t>("max64").error().code, JsonErrorCode::out_of_range);
  EXPECT_EQ(fields->required<std::uint64_t>("max64"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(fields->required<std::string>("i").error().code, JsonErrorCode::wrong_type);
}

// A small record for the typed reader: read_document builds a vector of these, and from_json
// supplies the reading of one element.
struct Point {
  double x = 0;
  double y = 0;
  std::optional<std::string> label;

  // The order matters as well as the names, because an array is read by position: [1,2,"a"] gives
  // x = 1, y = 2 and label = "a". A fourth element has no name here and is refused.
  static constexpr std::string_view kMembers[] = {"x", "y", "label"};

  static Result<Point> from_json(const Json& value, std::string_view path) {
    auto f = Fields::object_or_array(value, path, kMembers);
    if (!f) return std::unexpected(f.error());
    Point p;
    // Each read returns at its first error, so when several members are bad the earliest one read
    // here is reported.
    auto x = f->required<double>("x");
    if (!x) return std::unexpected(x.error());
    auto y = f->required<double>("y");
    if (!y) return std::unexpected(y.error());
    // Two layers are unwrapped here: the outer result fails on a bad label, while a missing or
    // null one succeeds with an empty optional.
    auto label = f->optional<std::string>("label");
    if (!label) return std::unexpected(label.error());
    p.x = *x;
    p.y = *y;
    p.label = *label;
    return p;
  }
};

TEST(JsonRead, RecordsNameTheFailingMemberAndReadPositionalArrays) {
  struct Case {
    const char* text;
    std::optional<JsonError> error;
  };
  // Expected paths join the vector index and the member name, so a bad x in the second element is
  // "[1].x". A fault in the element as a whole stops at "[0]", and one in the document itself has
  // an empty path.
  const Case cases[] = {
      {R"([{"x":1,"y":2}])", std::nullopt},
      {R"([[1,2,"a"]])", std::nullopt},
      {R"([[1,2]])", std::nullopt},
      {R"([{"x":1,"y":2,"label":null}])", std::nullopt},  // null is an absent optional
      {R"([{"x":1}])", JsonError{JsonErrorCode::missing_member, "[0].y"}},
      {R"([{"x":1,"y":null}])", JsonError{JsonErrorCode::null_member, "[0].y"}},
      {R"([{"x":1,"y":2},{"x":"1","y":2}])", JsonError{JsonErrorCode::wrong_type, "[1].x"}},
      {R"([[1,2,"a",4]])", JsonError{JsonErrorCode::invalid_value, "[0]"}},
      {R"([3])", JsonError{JsonErrorCode::not_an_object, "[0]"}},
      {R"({"x":1})", JsonError{JsonErrorCode::not_an_array, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = read_document<std::vector<Point>>(c.text);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
    } else {
      EXPECT_TRUE(r) << r.error().message();
    }
  }
}

TEST(JsonRead, OnlyRefusesUndeclaredMembers) {
  static constexpr std::string_view allowed[] = {"a", "b"};
  auto ok = parse_strict(R"({"a":1,"b":2})");
  auto extra = parse_strict(R"({"a":1,"c":2})");
  EXPECT_TRUE(Fields::object(*ok, "doc")->only(allowed));
  // The label passed to Fields::object starts the error path, so the undeclared c is reported as
  // "doc.c".
  auto r = Fields::object(*extra, "doc")->only(allowed);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (JsonError{JsonErrorCode::invalid_value, "doc.c"}));
}

TEST(JsonWrite, WritesExactForms) {
  Json v = Json::object();
  v["z"] = 1;
  v["path"] = "/tmp/a b/\"q\"\n\x01";
  // Whole doubles lose their fraction, so 2.0 is written as 2, while negative zero keeps its sign
  // as -0. The unsigned value is the 64-bit maximum and must not pass through a double, which
  // could not hold it exactly.
  v["a"] = Json::array({2.0, 0.1, -0.0, 1e21, 1.5e-7, std::uint64_t{18446744073709551615u}, -3});
  v["n"] = nullptr;
  v["e"] = Json::object();
  v["ü"] = true;

  struct Case {
    WriteOptions options;
    const char* expected;
  };
  const Case cases[] = {
      {{}, R"({"z":1,"path":"/tmp/a b/\"q\"\n\u0001","a":[2,0.1,-0,1e+21,1.5e-07,18446744073709551615,-3],"n":null,"e":{},"ü":true})"},
      {{.keys = KeyOrder::sorted}, R"({"a":[2,0.1,-0,1e+21,1.5e-07,18446744073709551615,-3],"e":{},"n":null,"path":"/tmp/a b/\"q\"\n\u0001","z":1,"ü":true})"},
      {{.keys = KeyOrder::sorted, .escape_slash = true}, R"({"a":[2,0.1,-0,1e+21,1.5e-07,18446744073709551615,-3],"e":{},"n":null,"path":"\/tmp\/a b\/\"q\"\n\u0001","z":1,"ü":true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(write(v, c.options), std::string(c.expected));
  }
}

TEST(JsonWrite, IndentedFormUsesTwoSpaces) {
  Json v = Json::object();
  v["b"] = Json::array({1, Json::object()});
  v["a"] = "x";
  // Nested elements move in by two more spaces, an empty object stays {} on one line, and no
  // newline follows the last brace.
  EXPECT_EQ(write(v, {.keys = KeyOrder::sorted, .indent = 2}),
            std::string("{\n  \"a\": \"x\",\n  \"b\": [\n    1,\n    {}\n  ]\n}"));
}

TEST(JsonWrite, ShortestDoublesRoundTrip) {
  const double values[] = {0.1, 1.0 / 3.0, 2.5e-300, 1.7976931348623157e308, 123456.789, 982.0, -1.25};
  for (double d : values) {
    SCOPED_TRACE(d);
    auto text = write(Json(d));
    ASSERT_TRUE(text);
    auto back = parse_strict(*text);
    ASSERT_TRUE(back);
    // Exact equality is intended, since the written text must restore the same double. 982.0 is
    // written without a fraction and so comes back as an integer, which get converts.
    EXPECT_EQ(back->get<double>(), d);
  }
}

TEST(JsonWrite, RefusesNonFiniteNumbersAndBrokenUtf8AnywhereInTheValue) {
  // A Json value can hold these numbers although JSON text cannot, so the writer has to catch them
  // at the root and inside containers.
  const Json bad[] = {
      Json(std::nan("")),
      Json::object({{"a", Json::array({1, std::numeric_limits<double>::infinity()})}}),
      Json::array({Json::object({{"deep", -std::numeric_limits<double>::infinity()}})}),
  };
  for (const auto& v : bad) {
    auto r = write(v);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, JsonErrorCode::not_finite);
  }
  // The byte 0xC3 opens a two-byte UTF-8 sequence, and the string ends before the second byte.
  EXPECT_EQ(write(Json(std::string("\xc3"))).error().code, JsonErrorCode::invalid_value);
  EXPECT_EQ(write(Json(std::string("\xed\xa0\x80"))).error().code, JsonErrorCode::invalid_value);  // a surrogate
}

}  // namespace
}  // namespace velmora::core::json
