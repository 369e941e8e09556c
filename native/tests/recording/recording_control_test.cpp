/*
 * Checks how one line of control text becomes a recording command or a specific refusal. A table
 * feeds decode_line good and broken lines, some wrong in two ways, to fix which error wins. A
 * second test decodes the lines of a shared fixture and encodes them again, so that both ends of
 * the channel agree on the same bytes.
 */
#include "recording/recording_control.h"

#include <gtest/gtest.h>

#include "support/wire_fixture.h"

namespace velmora::native::recording {
namespace {

using E = RecordingProtocolError;

constexpr std::string_view kSession = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The schema goes in without quotes, so a case can pass a fraction or a quoted text as well as a
// number. Command and session are placed between quotes unescaped.
std::string line(std::string_view schema, std::string_view command, std::string_view session) {
  return R"({"schemaVersion":)" + std::string(schema) + R"(,"command":")" + std::string(command) +
         R"(","sessionId":")" + std::string(session) + R"("})";
}

// White space around the object is allowed, so padding changes a line's length and not its
// meaning. The size must not be below the text's own length, or resize would cut it.
std::string padded_to(std::string text, std::size_t size) {
  text.resize(size, ' ');
  return text;
}

TEST(RecordingControlLine, RefusesInOrder) {
  struct Case {
    const char* name;
    std::string line;
    // Without a value, any well-formed session is accepted.
    std::optional<std::string_view> expected_session;
    std::expected<RecordingControlAction, E> result;
  };
  const auto fails = [](E e) { return std::unexpected(e); };
  const std::string good = line("2", "stop", kSession);
  const std::string upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  // The order is size, JSON shape, schema, session form, then session match. The line with schema
  // 1 also names another session but reports the schema. "abc" equals the expected session and
  // still fails, since its form is checked first. The upper-case session is the same UUID, yet it
  // counts as stale because the texts are compared exactly; with no expected session that same
  // spelling passes.
  const Case cases[] = {
      {"a good line", good, kSession, RecordingControlAction::stop},
      {"surrounding white space", " \t" + line("2", "pause", kSession) + " ", kSession, RecordingControlAction::pause},
      {"padded to the limit", padded_to(line("2", "cancel", kSession), kMaxControlLineBytes), kSession,
       RecordingControlAction::cancel},
      {"one byte over the limit", padded_to(good, kMaxControlLineBytes + 1), kSession, fails(E::lineTooLarge)},
      {"empty", "", kSession, fails(E::malformedJSON)},
      {"spaces", "   ", kSession, fails(E::malformedJSON)},
      {"an array", "[2,\"stop\"]", kSession, fails(E::malformedJSON)},
      {"trailing text", good + "x", kSession, fails(E::malformedJSON)},
      {"unknown command", line("2", "rewind", kSession), kSession, fails(E::malformedJSON)},
      {"schema as text", line("\"2\"", "stop", kSession), kSession, fails(E::malformedJSON)},
      {"schema with a fraction", line("2.5", "stop", kSession), kSession, fails(E::malformedJSON)},
      {"missing session", R"({"schemaVersion":2,"command":"stop"})", kSession, fails(E::malformedJSON)},
      {"null command", R"({"schemaVersion":2,"command":null,"sessionId":"x"})", kSession, fails(E::malformedJSON)},
      {"schema before session", line("1", "stop", "0f8fad5b-0000-469f-a165-70867728950e"), kSession,
       fails(E::unsupportedSchema)},
      {"not a UUID even when expected", line("2", "stop", "abc"), std::string_view("abc"), fails(E::invalidSession)},
      {"another session", line("2", "stop", "0f8fad5b-0000-469f-a165-70867728950e"), kSession,
       fails(E::staleSession)},
      {"the session in upper case", line("2", "stop", upper), kSession, fails(E::staleSession)},
      {"any session without an expected one", line("2", "resume", upper), std::nullopt, RecordingControlAction::resume},
      {"extra keys", R"({"schemaVersion":2,"command":"stop","sessionId":")" + std::string(kSession) + R"(","x":[1]})",
       kSession, RecordingControlAction::stop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = RecordingControlCommand::decode_line(c.line, c.expected_session);
    // A refused line has no command to compare, so the pass ends after checking the error.
    if (!c.result) {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error(), c.result.error()) << message(decoded.error());
      continue;
    }
    ASSERT_TRUE(decoded) << message(decoded.error());
    EXPECT_EQ(decoded->command, *c.result);
  }
}

// The main application writes these lines; the recorder must take every one.
TEST(RecordingControlLine, AcceptsTheMainSidesLines) {
  const auto doc = *core::json::parse_strict(testing::fixture_text("wire/recording/control-lines.json"));
  const std::string session = doc["sessionId"];
  const std::pair<const char*, RecordingControlAction> actions[] = {{"pause", RecordingControlAction::pause},
                                                                    {"resume", RecordingControlAction::resume},
                                                                    {"stop", RecordingControlAction::stop},
                                                                    {"cancel", RecordingControlAction::cancel}};
  for (const auto& [name, action] : actions) {
    SCOPED_TRACE(name);
    std::string text = doc["lines"][name];
    // The fixture's lines carry the line break that ends them on the wire, while decode_line is
    // given the text without it.
    ASSERT_EQ(text.back(), '\n');
    text.pop_back();
    auto decoded = RecordingControlCommand::decode_line(text, session);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (RecordingControlCommand{2, action, session}));
    // Writing the command back must give the same bytes, which pins the member order and the
    // compact form as well as the values.
    EXPECT_EQ(*core::json::write(decoded->to_json()), text);
  }
}

}  // namespace
}  // namespace velmora::native::recording
