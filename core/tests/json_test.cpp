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
  for (int i = 0; i < 40; ++i) wide += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  auto unique = parse_strict(wide + "\"last\":0}");
  ASSERT_TRUE(unique);
  EXPECT_EQ(unique->begin().key(), "m0");
  EXPECT_EQ((*unique)["m39"], 39);
  auto repeated = parse_strict(wide + "\"m3\":0}");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().code, JsonErrorCode::duplicate_member);
}

TEST(JsonRead, KeepsIntegersApartFromFloatsAndChecksWidths) {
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
  EXPECT_EQ(fields->required<std::uint32_t>("big").error().code, JsonErrorCode::out_of_range);
  EXPECT_EQ(fields->required<std::int64_t>("big"), 4294967296);
  EXPECT_EQ(fields->required<std::int64_t>("max64").error().code, JsonErrorCode::out_of_range);
  EXPECT_EQ(fields->required<std::uint64_t>("max64"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(fields->required<std::string>("i").error().code, JsonErrorCode::wrong_type);
}

struct Point {
  double x = 0;
  double y = 0;
  std::optional<std::string> label;

  static constexpr std::string_view kMembers[] = {"x", "y", "label"};

  static Result<Point> from_json(const Json& value, std::string_view path) {
    auto f = Fields::object_or_array(value, path, kMembers);
    if (!f) return std::unexpected(f.error());
    Point p;
    auto x = f->required<double>("x");
    if (!x) return std::unexpected(x.error());
    auto y = f->required<double>("y");
    if (!y) return std::unexpected(y.error());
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
  auto r = Fields::object(*extra, "doc")->only(allowed);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (JsonError{JsonErrorCode::invalid_value, "doc.c"}));
}

TEST(JsonWrite, WritesExactForms) {
  Json v = Json::object();
  v["z"] = 1;
  v["path"] = "/tmp/a b/\"q\"\n\x01";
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
    EXPECT_EQ(back->get<double>(), d);
  }
}

TEST(JsonWrite, RefusesNonFiniteNumbersAndBrokenUtf8AnywhereInTheValue) {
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
  EXPECT_EQ(write(Json(std::string("\xc3"))).error().code, JsonErrorCode::invalid_value);
  EXPECT_EQ(write(Json(std::string("\xed\xa0\x80"))).error().code, JsonErrorCode::invalid_value);  // a surrogate
}

}  // namespace
}  // namespace velmora::core::json
