// Text recognition, copy and translation through the command bridge, with fake
// helper scripts in place of velmora-native.

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "capture/text/text_rules.h"
#include "core/base64.h"
#include "recognize_test_support.h"

namespace velmora::capture::text {
namespace {

using namespace recognize_testing;
using commands::testing::text_of;

// Compared as a whole, so the code, the message and the recoverable flag must all stay the same.
// Recognition and copying share this one error.
const Json kUnavailable = {{"code", "outputFailed"}, {"message", "Text recognition unavailable."}, {"recoverable", true}};

std::string text_reply(const std::string& text) { return echo(ok_reply({{"text", text}})); }

// A refusal is wrapped under "rejected", so a caller can test for "id" to tell success from
// failure and still print the error.
Json recognize(RecognizeFixture& f, const std::string& label = kLabel) {
  auto answer = f.call("recognize_capture_text", {{"sessionId", f.session_id}}, label);
  return answer.reply.ok ? answer.reply.value : Json{{"rejected", answer.reply.value}};
}

TEST(CaptureOcrCommands, RecognitionSendsTheSessionsSourceAndStoresTheText) {
  RecognizeFixture f;
  // The helper receives its request as base64 in the third argument. The script decodes it into a
  // file before it replies, so the request can be read as soon as the call returns.
  f.helper("printf '%s' \"$3\" | base64 -d > '" + f.file("request.json").string() + "'\n" + text_reply("Hello world"));
  Json answer = recognize(f);
  ASSERT_TRUE(answer.contains("id")) << answer.dump();
  EXPECT_EQ(answer["text"], "Hello world");
  EXPECT_EQ(f.runs(), 1);
  // An exact comparison, which also shows that no "language" member is sent when the caller names
  // none.
  EXPECT_EQ(delivery_testing::read(f.file("request.json")),
            R"({"schemaVersion":1,"sessionId":")" + f.session_id + R"(","sourcePath":")" + f.source.string() + R"("})");
  EXPECT_EQ(f.runs(), 1);

  // The caller passes only ids; the text that reaches the clipboard is the one stored by the
  // recognition.
  auto copied = f.call("copy_capture_text", {{"sessionId", f.session_id}, {"resultId", answer["id"]}});
  EXPECT_TRUE(copied.reply.ok) << text_of(copied.reply);
  EXPECT_EQ(RecordedClipboard::taken(), std::vector<std::string>{"Hello world"});
}

// "auto" and no language at all give the same request, without the member. An unsupported language
// is refused before a helper starts, hence zero runs.
TEST(CaptureOcrCommands, TheChosenLanguageReachesTheHelperAndAutoLeavesItOut) {
  struct Case {
    std::optional<std::string> language;
    std::optional<std::string> sent;  // none: no run, or no "language" member
    bool accepted;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, true}, {"auto", std::nullopt, true}, {"en", "en", true},
      {"zh-Hans", "zh-Hans", true},      {"de", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language.value_or("none"));
    RecognizeFixture f;
    f.helper("printf '%s' \"$3\" | base64 -d > '" + f.file("request.json").string() + "'\n" + text_reply("Hi"));
    Json arguments = {{"sessionId", f.session_id}};
    if (c.language) arguments["language"] = *c.language;
    auto answer = f.call("recognize_capture_text", arguments);
    ASSERT_EQ(answer.reply.ok, c.accepted) << text_of(answer.reply);
    if (!c.accepted) {
      EXPECT_EQ(answer.reply.value, kUnavailable);
      EXPECT_EQ(f.runs(), 0);
      continue;
    }
    Json request = Json::parse(delivery_testing::read(f.file("request.json")));
    EXPECT_EQ(request.contains("language"), c.sent.has_value());
    if (c.sent) {
      EXPECT_EQ(request["language"], *c.sent);
    }
  }
}

// Three-letter mode names become two-letter codes, so "eng-spa" yields en to es. The variant
// "spa-eng_US" adds no second es to en pair, and a mode with a language that is not offered, such
// as "eng-cat", is left out. Direction counts: "fr-es" does not imply the way back.
TEST(CaptureOcrCommands, OnlyInstalledPairsAreOffered) {
  struct Case {
    const char* name;
    std::set<std::string> modes;
    std::vector<bridge::TranslationPair> pairs;
  };
  const Case cases[] = {
      {"Debian's English and Spanish", {"eng-spa", "spa-eng", "spa-eng_US"}, {{"en", "es"}, {"es", "en"}}},
      {"French and Spanish one way", {"fr-es", "eng-cat"}, {{"fr", "es"}}},
      {"none", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(installed_pairs(c.modes), c.pairs);
  }
  RecognizeFixture f;
  // The list is given only to a capture window. Just its array form is checked here, because the
  // pairs themselves are covered by the table above.
  EXPECT_FALSE(f.call("capture_translation_pairs", Json::object(), "coordinator").reply.ok);
  EXPECT_TRUE(f.call("capture_translation_pairs", Json::object()).reply.value.is_array());
}

// Wrong window, unknown session, failed helper and malformed reply must look the same to the
// caller, so the full error value is compared in each case.
TEST(CaptureOcrCommands, EveryRefusalIsTheOneUnavailableError) {
  struct Case {
    const char* name;
    std::string helper_body;
    std::string label;
    bool other_session = false;
  };
  std::string lines;
  // 4,097 lines that end in a feed plus a last one without it make 4,098 lines.
  for (int i = 0; i < 4097; ++i) lines += "w\n";
  lines += "w";
  const Case cases[] = {
      {"not a capture window", text_reply("x"), "coordinator"},
      {"a capture window that does not own the session", text_reply("x"), kOtherLabel},
      {"an unknown session", text_reply("x"), kLabel, true},
      {"a helper error", echo(R"({"schemaVersion":1,"ok":false,"data":null,"error":{"code":"outputFailed","message":"Text recognition is unavailable.","recoverable":true}})") + "\nexit 1", kLabel},
      {"an unreadable reply", "echo nonsense", kLabel},
      {"an extra member", echo(ok_reply({{"text", "x"}, {"lines", 1}})), kLabel},
      {"4,098 lines", echo(ok_reply({{"text", "placeholder"}})), kLabel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecognizeFixture f;
    std::string body = c.helper_body;
    // The path of this reply belongs to the fixture, which exists only inside the loop, so the
    // body is built here and replaces the one in the table.
    if (std::string(c.name) == "4,098 lines") {
      history::test_support::write_file(f.file("reply.json").string(), ok_reply({{"text", lines}}));
      body = "cat '" + f.file("reply.json").string() + "'";
    }
    f.helper(body);
    auto answer = f.harness.call("recognize_capture_text",
                                 {{"sessionId", c.other_session ? "8d3c7e1a-2b4f-4c6d-9e8f-1a2b3c4d5e6f" : f.session_id}},
                                 c.label);
    EXPECT_FALSE(answer.reply.ok);
    EXPECT_EQ(answer.reply.value, kUnavailable);
  }
}

// Counting feeds alone would not do: 4,096 lines with a final feed and 4,097 lines without one
// both contain 4,096 feeds, but only the first is accepted.
TEST(CaptureOcrCommands, TheLineLimitCountsLineFeedsAndAFinalOneAddsNone) {
  struct Case {
    int lines;
    bool final_feed;
    bool accepted;
  };
  const Case cases[] = {{4096, false, true}, {4096, true, true}, {4097, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + (c.final_feed ? " and a final line feed" : ""));
    RecognizeFixture f;
    std::string text;
    // The feed goes before each line but the first, so the text has no final feed unless the case
    // adds one.
    for (int i = 0; i < c.lines; ++i) text += i == 0 ? "w" : "\nw";
    if (c.final_feed) text += "\n";
    history::test_support::write_file(f.file("reply.json").string(), ok_reply({{"text", text}}));
    f.helper("cat '" + f.file("reply.json").string() + "'");
    Json answer = recognize(f);
    // The printed reply is cut to 200 characters because it can hold thousands of lines.
    EXPECT_EQ(answer.contains("id"), c.accepted) << answer.dump().substr(0, 200);
  }
}

// The second call is refused, not queued, and starts no helper of its own.
TEST(CaptureOcrCommands, ASecondRecognitionWhileOneRunsIsRefusedAtOnce) {
  RecognizeFixture f;
  f.helper(blocking_body(f.file("started"), f.file("release"), text_reply("first")));
  auto first = f.call_async("recognize_capture_text", {{"sessionId", f.session_id}});
  // Waiting for this file makes sure the first helper is really running; without it the second
  // call might arrive first.
  ASSERT_TRUE(wait_for_file(f.file("started")));
  auto second = f.call("recognize_capture_text", {{"sessionId", f.session_id}});
  EXPECT_FALSE(second.reply.ok);
  EXPECT_EQ(second.reply.value, kUnavailable);
  // The release has to come before get(), since the first helper holds its reply back until then.
  release(f.file("release"));
  auto answer = first.get();
  ASSERT_TRUE(answer.reply.ok) << text_of(answer.reply);
  EXPECT_EQ(answer.reply.value["text"], "first");
  EXPECT_EQ(f.runs(), 1);
}

// A removal during a run discards the late result even when it names another session. What was
// already stored goes only if its own session is removed or the store is cleared.
TEST(CaptureOcrCommands, EmptyingTheStoreDuringARecognitionDropsItsResult) {
  struct Case {
    const char* name;
    std::function<void(RecognizeFixture&)> empty;
  };
  const Case cases[] = {
      {"this session removed", [](RecognizeFixture& f) { f.state->ocr.remove(f.session_id); }},
      {"another session removed", [](RecognizeFixture& f) { f.state->ocr.remove("other"); }},
      {"capture windows closed", [](RecognizeFixture& f) { f.state->ocr.clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecognizeFixture f;
    f.helper(text_reply("kept"));
    // Stores a first result, so that a late one overwriting it can be told apart from the old one
    // surviving.
    Json kept = recognize(f);
    ASSERT_TRUE(kept.contains("id"));
    f.helper(blocking_body(f.file("started"), f.file("release"), text_reply("late")));
    auto running = f.call_async("recognize_capture_text", {{"sessionId", f.session_id}});
    ASSERT_TRUE(wait_for_file(f.file("started")));
    c.empty(f);
    release(f.file("release"));
    // get() also waits for the recognition to end, so the store is no longer changing when it is
    // inspected below.
    EXPECT_EQ(running.get().reply.value, kUnavailable);
    // Whatever the removal left is what stays.
    auto stored = f.state->ocr.stored_text();
    bool session_kept = std::string(c.name) == "another session removed";
    ASSERT_EQ(stored.value.has_value(), session_kept);
    if (session_kept) {
      EXPECT_EQ(stored.value->recognized.text, "kept");
    }
  }
}

// An image without text is a successful recognition with an id, but there is nothing to copy, so
// copying it is refused.
TEST(CaptureOcrCommands, CopyJoinsLinesOnRequestAndRefusesWhatItCannotCopy) {
  RecognizeFixture f;
  f.helper(text_reply(""));
  Json empty = recognize(f);
  ASSERT_TRUE(empty.contains("id"));
  EXPECT_EQ(empty["text"], "");
  auto refused = f.call("copy_capture_text", {{"sessionId", f.session_id}, {"resultId", empty["id"]}});
  EXPECT_EQ(refused.reply.value, kUnavailable);

  f.helper(echo(ok_reply({{"text", "one\ntwo"}})));
  // This second result replaces the first one, which makes the earlier id stale for the case
  // below.
  Json recognised = recognize(f);
  struct Case {
    const char* name;
    Json args;
    std::string label;
    std::optional<std::string> copied;
  };
  // A null "lineBreaks" means the same as leaving it out, and "join" turns the feed into a space.
  // The ids are those of the two recognitions above, so the table can only be built after them.
  const Case cases[] = {
      {"kept", {{"sessionId", f.session_id}, {"resultId", recognised["id"]}}, kLabel, "one\ntwo"},
      {"null keeps", {{"sessionId", f.session_id}, {"resultId", recognised["id"]}, {"lineBreaks", nullptr}}, kLabel, "one\ntwo"},
      {"joined", {{"sessionId", f.session_id}, {"resultId", recognised["id"]}, {"lineBreaks", "join"}}, kLabel, "one two"},
      {"a replaced result", {{"sessionId", f.session_id}, {"resultId", empty["id"]}}, kLabel, std::nullopt},
      {"another window", {{"sessionId", f.session_id}, {"resultId", recognised["id"]}}, kOtherLabel, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = f.call("copy_capture_text", c.args, c.label);
    EXPECT_EQ(answer.reply.ok, c.copied.has_value()) << text_of(answer.reply);
    // Taking the recorded texts also empties the record, so each case sees only its own copy.
    auto written = RecordedClipboard::taken();
    if (c.copied) {
      EXPECT_EQ(written, std::vector<std::string>{*c.copied});
    } else {
      EXPECT_EQ(answer.reply.value, kUnavailable);
      EXPECT_TRUE(written.empty());
    }
  }
  // With the shell's main thread not answering, even a request that was accepted above gets the
  // common error.
  f.shell->main_thread_answers = false;
  auto unscheduled = f.call("copy_capture_text", {{"sessionId", f.session_id}, {"resultId", recognised["id"]}});
  EXPECT_EQ(unscheduled.reply.value, kUnavailable);
}

// ---- translation -------------------------------------------------------------

struct TranslateFixture : RecognizeFixture {
  // The reply to the first recognition. Its id is the one args() passes on as the result to
  // translate.
  Json recognised;

  // Recognises the given text first, because a translation needs a stored result. That makes one
  // helper run before the test begins, which the run counts below include. EXPECT is used because
  // the fatal ASSERT macros cannot be used in a constructor.
  explicit TranslateFixture(const std::string& text = "Hello world") {
    helper(echo(ok_reply({{"text", text}})));
    recognised = recognize(*this);
    EXPECT_TRUE(recognised.contains("id")) << recognised.dump();
  }
  // The defaults form a valid request, so a test changes only the part it is about. The request id
  // has to be a UUID.
  Json args(const std::string& request_id = "4f1c2b3a-5d6e-4f70-8a9b-0c1d2e3f4a5b", const std::string& source = "en",
            const std::string& target = "es") const {
    return {{"sessionId", session_id}, {"resultId", recognised["id"]}, {"requestId", request_id},
            {"sourceLanguage", source}, {"targetLanguage", target}};
  }
  commands::testing::Answer translate(const Json& a, const std::string& label = kLabel) {
    return call("translate_capture_text", a, label);
  }
};

TEST(CaptureOcrTranslation, ATranslationIsFramedOnStandardInputAndStoredForCopy) {
  TranslateFixture f;
  // Here the request arrives on standard input, not in an argument; cat stores it up to the end of
  // input and only then is the reply printed.
  f.helper("cat > '" + f.file("frame.bin").string() + "'\n" +
           echo(ok_reply({{"status", "translated"}, {"text", "Hola mundo"}})));
  auto answer = f.translate(f.args());
  ASSERT_TRUE(answer.reply.ok) << text_of(answer.reply);
  EXPECT_EQ(answer.reply.value["status"], "translated");
  EXPECT_EQ(answer.reply.value["result"]["text"], "Hola mundo");
  std::string json = R"({"schemaVersion":1,"text":"Hello world","sourceLanguage":"en","targetLanguage":"es"})";
  // The frame starts with its length in four bytes, highest first. This JSON is 84 bytes long, so
  // only the last byte is used. The braces build the string from single characters, which keeps
  // the leading zero bytes.
  std::string header{0, 0, 0, static_cast<char>(json.size())};
  EXPECT_EQ(delivery_testing::read(f.file("frame.bin")), header + json);
  EXPECT_EQ(f.runs(), 2);

  auto copied = f.call("copy_capture_text", {{"sessionId", f.session_id}, {"resultId", answer.reply.value["result"]["id"]}});
  EXPECT_TRUE(copied.reply.ok);
  EXPECT_EQ(RecordedClipboard::taken(), std::vector<std::string>{"Hola mundo"});

  // Only the recognised text translates, never a translation; and a new
  // translation outdates the old one's id.
  Json again = f.args();
  again["resultId"] = answer.reply.value["result"]["id"];
  EXPECT_EQ(text_of(f.translate(again).reply), "invalidSession");
  // The script still reads its input to the end, so the sender does not meet a closed pipe. A
  // missing language is a successful answer with a null result, not an error.
  f.helper("cat > /dev/null\n" + echo(ok_reply({{"status", "languageRequired"}})));
  auto required = f.translate(f.args());
  EXPECT_EQ(required.reply.value, (Json{{"status", "languageRequired"}, {"result", nullptr}}));
  // The attempt that produced no text has still dropped the earlier translation, so its id can no
  // longer be copied.
  auto stale = f.call("copy_capture_text", {{"sessionId", f.session_id}, {"resultId", answer.reply.value["result"]["id"]}});
  EXPECT_EQ(stale.reply.value, kUnavailable);
}

// Translation errors are a single word in place of the error object used by recognition. Requests
// that fail the checks on window, id, language or length never reach the helper; a bad reply shows
// as "failed" after one run.
TEST(CaptureOcrTranslation, RefusalsAnswerTheirBareWordAndStartNoHelperBeforeTheRun) {
  struct Case {
    const char* name;
    std::string text;
    // A function rather than a value, because the session and result ids exist only once the
    // fixture has been made. Lambdas without captures convert to this pointer.
    Json (*args)(const TranslateFixture&);
    std::string label;
    std::string reply;
    std::string word;
    // Counts translation runs only; the recognition made by the fixture is added in the check.
    int helper_runs;
  };
  // The longest text that is accepted, 65,536 bytes; one more gives "tooLong".
  const std::string longest(65'536, 'a');
  auto plain = [](const TranslateFixture& f) { return f.args(); };
  // An empty word means the call must succeed. "auto" is allowed as a source but not as a target,
  // and codes are case-sensitive. The status and the text have to agree: "translated" needs a text
  // and "sameLanguage" must not bring one.
  const Case cases[] = {
      {"65,537 bytes", longest + "a", plain, kLabel, "", "tooLong", 0},
      {"65,536 bytes are sent", longest, plain, kLabel, ok_reply({{"status", "translated"}, {"text", "b"}}), "", 1},
      {"upper-case target", "hi", [](const TranslateFixture& f) { return f.args("4f1c2b3a-5d6e-4f70-8a9b-0c1d2e3f4a5b", "en", "ZH-HANS"); }, kLabel, "", "invalidLanguage", 0},
      {"auto target", "hi", [](const TranslateFixture& f) { return f.args("4f1c2b3a-5d6e-4f70-8a9b-0c1d2e3f4a5b", "en", "auto"); }, kLabel, "", "invalidLanguage", 0},
      {"auto source", "hi", [](const TranslateFixture& f) { return f.args("4f1c2b3a-5d6e-4f70-8a9b-0c1d2e3f4a5b", "auto", "es"); }, kLabel, ok_reply({{"status", "sameLanguage"}}), "", 1},
      {"request id not a UUID", "hi", [](const TranslateFixture& f) { return f.args("request-1"); }, kLabel, "", "invalidSession", 0},
      {"another window", "hi", plain, kOtherLabel, "", "invalidSession", 0},
      {"not a capture window", "hi", plain, "coordinator", "", "invalidSession", 0},
      {"translated without text", "hi", plain, kLabel, ok_reply({{"status", "translated"}}), "failed", 1},
      {"sameLanguage with a text", "hi", plain, kLabel, ok_reply({{"status", "sameLanguage"}, {"text", "hi"}}), "failed", 1},
      {"an unknown status", "hi", plain, kLabel, ok_reply({{"status", "maybe"}}), "failed", 1},
      {"a helper error", "hi", plain, kLabel, "nonsense", "failed", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TranslateFixture f(c.text);
    f.helper("cat > /dev/null\n" + (c.reply.empty() ? std::string("exit 3") : echo(c.reply)));
    auto answer = f.translate(c.args(f), c.label);
    if (c.word.empty()) {
      EXPECT_TRUE(answer.reply.ok) << text_of(answer.reply);
    } else {
      EXPECT_FALSE(answer.reply.ok);
      EXPECT_EQ(answer.reply.value, Json(c.word));
    }
    EXPECT_EQ(f.runs(), 1 + c.helper_runs);
    // Whether refused, failed or finished, no job may stay registered, since a job left behind
    // would make later translations answer "busy".
    EXPECT_FALSE(f.state->ocr.translation_job().value.has_value());
  }
}

// A cancel must come from the window that owns the session and must name the running request. A
// different request id is accepted but has no effect, whereas a different window is refused.
TEST(CaptureOcrTranslation, OneRunsAtATimeAndTheRightCancelEndsIt) {
  TranslateFixture f;
  f.helper("cat > /dev/null\n" +
           blocking_body(f.file("started"), f.file("release"), echo(ok_reply({{"status", "translated"}, {"text", "x"}}))));
  const std::string request = "4f1c2b3a-5d6e-4f70-8a9b-0c1d2e3f4a5b";
  auto running = f.call_async("translate_capture_text", f.args(request));
  ASSERT_TRUE(wait_for_file(f.file("started")));

  EXPECT_EQ(f.translate(f.args("7a6b5c4d-3e2f-4a1b-9c8d-7e6f5a4b3c2d")).reply.value, Json("busy"));
  // Another request id leaves it running.
  auto other = f.call("cancel_capture_translation", {{"sessionId", f.session_id}, {"requestId", "7a6b5c4d-3e2f-4a1b-9c8d-7e6f5a4b3c2d"}});
  EXPECT_TRUE(other.reply.ok);
  // The running call still has no answer after 50 milliseconds, so the cancel for the other id did
  // not end it.
  EXPECT_EQ(running.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  auto from_elsewhere = f.call("cancel_capture_translation", {{"sessionId", f.session_id}, {"requestId", request}}, kOtherLabel);
  EXPECT_EQ(from_elsewhere.reply.value, Json("invalidSession"));

  // The release file is never written in this test, so the "cancelled" answer stems from this call
  // and not from the helper finishing.
  auto cancel = f.call("cancel_capture_translation", {{"sessionId", f.session_id}, {"requestId", request}});
  EXPECT_TRUE(cancel.reply.ok);
  EXPECT_EQ(cancel.reply.value, nullptr);
  EXPECT_EQ(running.get().reply.value, Json("cancelled"));
  auto stored = f.state->ocr.stored_text();
  ASSERT_TRUE(stored.value.has_value());
  // Cancelling gives up the translation only; the recognised text remains stored and the job slot
  // is free again.
  EXPECT_FALSE(stored.value->translation.has_value());
  EXPECT_FALSE(f.state->ocr.translation_job().value.has_value());
}

// Finishing the session ends the running translation with the same word as a cancel, but here the
// recognised text is dropped as well.
TEST(CaptureOcrTranslation, EndingTheSessionDuringATranslationCancelsIt) {
  TranslateFixture f;
  f.helper("cat > /dev/null\n" +
           blocking_body(f.file("started"), f.file("release"), echo(ok_reply({{"status", "translated"}, {"text", "x"}}))));
  auto running = f.call_async("translate_capture_text", f.args());
  ASSERT_TRUE(wait_for_file(f.file("started")));
  auto finished = f.call("finish_session", {{"sessionId", f.session_id}});
  EXPECT_TRUE(finished.reply.ok) << text_of(finished.reply);
  EXPECT_EQ(running.get().reply.value, Json("cancelled"));
  EXPECT_FALSE(f.state->ocr.stored_text().value.has_value());
}

TEST(CaptureOcrTranslation, OpeningTheSettingsFailsAfterTheOwnershipCheck) {
  TranslateFixture f;
  // The owning window gets "failed" while another gets "invalidSession", which shows that
  // ownership is checked first.
  EXPECT_EQ(f.call("open_translation_settings", {{"sessionId", f.session_id}}).reply.value, Json("failed"));
  EXPECT_EQ(f.call("open_translation_settings", {{"sessionId", f.session_id}}, kOtherLabel).reply.value,
            Json("invalidSession"));
}

}  // namespace
}  // namespace velmora::capture::text

namespace velmora::capture::text {
namespace {

using namespace recognize_testing;

// velmora-native itself is not a dependency of app_tests; a build that has not
// made it yet skips these.
bool have_native_helper() { return fs::exists(VELMORA_NATIVE_BINARY); }

TEST(CaptureOcrRealHelper, RecognisesRenderedTextAndTranslatesItEnglishToSpanish) {
  // GTEST_SKIP returns from the test, so nothing below runs without the binary.
  if (!have_native_helper()) GTEST_SKIP() << "velmora-native is not built";
  RecognizeFixture f;
  // From here on the calls run the real program in place of a fake script.
  f.state->helper.set_for_testing(VELMORA_NATIVE_BINARY);
  // Overwrites the session's source image with large black text on white, drawn by ImageMagick's
  // convert. The test therefore needs that tool as well as working recognition and English to
  // Spanish translation.
  std::string command = "convert -size 1024x256 xc:white -pointsize 64 -annotate +32+160 'Hello world' '" +
                        f.source.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto recognised = f.call("recognize_capture_text", {{"sessionId", f.session_id}});
  ASSERT_TRUE(recognised.reply.ok) << text_of(recognised.reply);
  // Looks for the words inside the text, so extra white space around them does no harm.
  EXPECT_NE(recognised.reply.value["text"].get<std::string>().find("Hello world"), std::string::npos);

  auto translated = f.call("translate_capture_text",
                           {{"sessionId", f.session_id}, {"resultId", recognised.reply.value["id"]},
                            {"requestId", "4f1c2b3a-5d6e-4f70-8a9b-0c1d2e3f4a5b"}, {"sourceLanguage", "en"},
                            {"targetLanguage", "es"}});
  ASSERT_TRUE(translated.reply.ok) << text_of(translated.reply);
  EXPECT_EQ(translated.reply.value["status"], "translated");
  // Only the presence of a text is required, as the exact wording is up to the translator.
  EXPECT_FALSE(translated.reply.value["result"]["text"].get<std::string>().empty());
}

}  // namespace
}  // namespace velmora::capture::text
