/*
 * Chains calls on the streaming JSON writer and checks what finish, called on an rvalue, hands
 * back: the exact text or an error code.
 */
#include "core/json_stream.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::core::json {
namespace {

TEST(JsonStream, WritesWhatTheValueWriterWrites) {
  Json nested = Json::object();
  nested["p"] = "/a/b";
  nested["f"] = 2.0;

  JsonStream s;
  s.begin_object().key("list").begin_array();
  s.number(std::uint64_t{1}).number(std::int64_t{-2}).number(0.5).boolean(true).null();
  s.begin_object().end_object().begin_array().end_array();
  s.end_array().key("text").string("q\"\n\\").key("nested").value(nested).end_object();
  EXPECT_EQ(std::move(s).finish(), std::string(R"({"list":[1,-2,0.5,true,null,{},[]],"text":"q\"\n\\","nested":{"p":"/a/b","f":2}})"));
}

TEST(JsonStream, ReportsTheFirstFailure) {
  JsonStream nan;
  // This stream holds two faults. The NaN comes before the broken UTF-8, so not_finite must be
  // reported and the later string must not replace it.
  nan.begin_array().number(std::nan("")).string("\xff").end_array();
  EXPECT_EQ(std::move(nan).finish().error().code, JsonErrorCode::not_finite);
  JsonStream utf8;
  utf8.begin_object().key("k").string("\xff").end_object();
  EXPECT_EQ(std::move(utf8).finish().error().code, JsonErrorCode::invalid_value);
}

}  // namespace
}  // namespace velmora::core::json
