// QR recognition, copy and open through the command bridge, with fake helper
// scripts and a recording launcher in place of the desktop's.

#include <gtest/gtest.h>

#include "capture/qr/uri_launcher.h"
#include "recognize_test_support.h"

namespace velmora::capture::qr {
namespace {

using namespace recognize_testing;
using commands::testing::text_of;

// The complete error body. Comparing with all of it shows that different causes of refusal look
// alike to the caller.
const Json kUnavailable = {{"code", "outputFailed"}, {"message", "QR action unavailable."}, {"recoverable", true}};

// Static state, because the launcher is installed as a plain static function with no object to
// carry the list. It outlives a single test, so the fixture has to empty it. The lock covers a
// launch made on a different thread from the one that reads the list.
struct RecordedLaunches {
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& uris() {
    static std::vector<std::string> u;
    return u;
  }
  static bool launch(const std::string& uri) {
    std::lock_guard lock(mutex());
    uris().push_back(uri);
    return true;
  }
  static bool refuse(const std::string&) { return false; }
  // Takes the list and leaves it empty, so each check sees just the launches since the previous
  // one.
  static std::vector<std::string> taken() {
    std::lock_guard lock(mutex());
    return std::exchange(uris(), {});
  }
};

struct QrFixture : RecognizeFixture {
  QrFixture() {
    uri_launcher::set_launcher_for_testing(&RecordedLaunches::launch);
    // Drops whatever an earlier test in this process left unread.
    RecordedLaunches::taken();
  }
  // The launcher is process-wide, so the test one must be withdrawn before the next test starts.
  ~QrFixture() { uri_launcher::set_launcher_for_testing(nullptr); }

  // Installs a helper that succeeds with these values whatever it is asked.
  void answer_values(const std::vector<std::string>& values) { helper(echo(ok_reply({{"values", values}}))); }
  commands::testing::Answer recognize(const std::string& label = kLabel) {
    return call("recognize_capture_qr", {{"sessionId", session_id}}, label);
  }
  commands::testing::Answer act(const std::string& command, const Json& result_id, const std::string& label = kLabel) {
    return call(command, {{"sessionId", session_id}, {"resultId", result_id}}, label);
  }
};

TEST(QrLinksCommands, ResultsCarryTheNormalisedLinkAndARepeatAnswersTheSameIds) {
  QrFixture f;
  // The helper gets its request as base64 in its third argument. This script saves the decoded
  // request before answering, so that the exact bytes can be checked below.
  f.helper("printf '%s' \"$3\" | base64 -d > '" + f.file("request.json").string() + "'\n" +
           echo(ok_reply({{"values", {"HTTPS://Example.COM", "http://u@x.com", "plain text"}}})));
  auto answer = f.recognize();
  ASSERT_TRUE(answer.reply.ok) << text_of(answer.reply);
  const Json& results = answer.reply.value;
  ASSERT_EQ(results.size(), 3u);
  // The ids differ from run to run, so only their length is checked, 36 as in a hyphenated UUID,
  // and the remaining members are compared as a table.
  Json shapes = Json::array();
  for (const auto& r : results) {
    EXPECT_EQ(r["id"].get<std::string>().size(), 36u);
    shapes.push_back({r["text"], r["url"], r["host"]});
  }
  // The text stays as the code holds it while the url is normalised: lower-case scheme and host,
  // and a "/" for the empty path. A link with a user name gets no url, but is still listed as
  // text.
  EXPECT_EQ(shapes, (Json{{"HTTPS://Example.COM", "https://example.com/", "example.com"},
                          {"http://u@x.com", nullptr, nullptr},
                          {"plain text", nullptr, nullptr}}));
  EXPECT_EQ(delivery_testing::read(f.file("request.json")),
            R"({"schemaVersion":1,"sessionId":")" + f.session_id + R"(","sourcePath":")" + f.source.string() + R"("})");

  // Equal ids and a run count still at 1 show that the repeat is answered from the stored results,
  // without starting the helper again.
  EXPECT_EQ(f.recognize().reply.value, results);
  EXPECT_EQ(f.runs(), 1);
  // Another window gets nothing, not even the stored results.
  EXPECT_EQ(f.recognize(kOtherLabel).reply.value, kUnavailable);
  // A label that is no capture window is refused in the same way, and the unchanged count below
  // shows that neither refusal started the helper.
  EXPECT_EQ(f.recognize("coordinator").reply.value, kUnavailable);
  EXPECT_EQ(f.runs(), 1);
}

TEST(QrLinksCommands, AFailedRecognitionIsTheOneErrorAndKeepsNothing) {
  struct Case {
    const char* name;
    std::string body;
  };
  // Apart from the helper's own error and the time-out, these replies say ok and exit normally, so
  // it is their content that must be rejected: too many values, an empty one, or a member that is
  // not expected. The "exec" makes the sleep take over the shell's own process, so ending the
  // helper leaves no child behind.
  const Case cases[] = {
      {"a helper error", echo(R"({"schemaVersion":1,"ok":false,"data":null,"error":{"code":"outputFailed","message":"QR recognition is unavailable.","recoverable":true}})") + "\nexit 1"},
      {"nine values", echo(ok_reply({{"values", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}}}))},
      {"an empty value", echo(ok_reply({{"values", {""}}}))},
      {"an extra member", echo(ok_reply({{"values", Json::array()}, {"more", 1}}))},
      {"no exit within the time-out", "exec sleep 30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, so that an empty store cannot be due to, or hidden by, the case
    // before.
    QrFixture f;
    f.helper(c.body);
    EXPECT_EQ(f.recognize().reply.value, kUnavailable);
    // Looks into the store itself, since the error reply alone would not show whether partial
    // results were kept.
    EXPECT_FALSE(f.state->qr_links.with_session([](auto& s) { return s.has_value(); }));
  }
}

TEST(QrLinksCommands, CopyTakesTheCodesOwnTextAndOpenIsSingleFlight) {
  QrFixture f;
  // The first link holds characters a shell would act on, the second value is no link, and the
  // third gains a "/" when normalised, which must not show up in the copy.
  f.answer_values({"https://example.com/a;b$c`d|e", "just text", "https://example.org"});
  auto results = f.recognize().reply.value;
  ASSERT_EQ(results.size(), 3u);
  const Json link_id = results[0]["id"];
  const Json text_id = results[1]["id"];
  const Json bare_id = results[2]["id"];

  // The link is copied as the code holds it, not in the form it is opened in.
  EXPECT_TRUE(f.act("copy_capture_qr", link_id).reply.ok);
  EXPECT_TRUE(f.act("copy_capture_qr", text_id).reply.ok);
  EXPECT_TRUE(f.act("copy_capture_qr", bare_id).reply.ok);
  EXPECT_EQ(RecordedClipboard::taken(),
            (std::vector<std::string>{"https://example.com/a;b$c`d|e", "just text", "https://example.org"}));
  // An unknown id and a foreign window are refused, and neither adds to the clipboard record read
  // at the end.
  EXPECT_EQ(f.act("copy_capture_qr", "unknown").reply.value, kUnavailable);
  EXPECT_EQ(f.act("copy_capture_qr", link_id, kOtherLabel).reply.value, kUnavailable);

  EXPECT_EQ(f.act("open_capture_qr", text_id).reply.value, kUnavailable);  // no link
  auto opened = f.act("open_capture_qr", link_id);
  EXPECT_TRUE(opened.reply.ok) << text_of(opened.reply);
  EXPECT_EQ(opened.reply.value, nullptr);
  // Opening the same link again reports success, as a double click would need, but the list below
  // holds one launch: the repeat does not reach the launcher.
  auto again = f.act("open_capture_qr", link_id);
  EXPECT_TRUE(again.reply.ok);
  EXPECT_EQ(again.reply.value, nullptr);
  // What is launched is the normalised link, in which the backtick has become "%60"; the copy
  // above kept it raw.
  EXPECT_EQ(RecordedLaunches::taken(), std::vector<std::string>{"https://example.com/a;b$c%60d|e"});
  // Once a link has been opened, the session's results can no longer be copied, and the clipboard
  // stays untouched.
  EXPECT_EQ(f.act("copy_capture_qr", text_id).reply.value, kUnavailable);
  EXPECT_TRUE(RecordedClipboard::taken().empty());
}

TEST(QrLinksCommands, AFailedOpenCanBeRetriedAndRemovingAnotherSessionKeepsResults) {
  QrFixture f;
  f.answer_values({"https://example.com"});
  auto results = f.recognize().reply.value;
  // A launcher that reports failure. The failed attempt must not use up the single open, or the
  // retry below would be refused or answered without a launch.
  uri_launcher::set_launcher_for_testing(&RecordedLaunches::refuse);
  EXPECT_EQ(f.act("open_capture_qr", results[0]["id"]).reply.value, kUnavailable);
  // Removal compares session ids: a different id leaves the stored results in place, which the
  // successful retry proves.
  f.state->qr_links.remove("8d3c7e1a-2b4f-4c6d-9e8f-1a2b3c4d5e6f");
  uri_launcher::set_launcher_for_testing(&RecordedLaunches::launch);
  // The launch needs no main thread.
  f.shell->main_thread_answers = false;
  EXPECT_TRUE(f.act("open_capture_qr", results[0]["id"]).reply.ok);
  EXPECT_EQ(RecordedLaunches::taken(), std::vector<std::string>{"https://example.com/"});

  // A repeated open would still answer ok at this point, so the refusal below comes from removing
  // the session.
  f.state->qr_links.remove(f.session_id);
  EXPECT_EQ(f.act("open_capture_qr", results[0]["id"]).reply.value, kUnavailable);
}

// The link is checked again before it opens, and what opens is that checked
// form: a stored text that differs from its normal form never reaches the
// launcher as it is.
TEST(QrLinksCommands, OpenLaunchesTheFormThatWasChecked) {
  QrFixture f;
  f.answer_values({"https://example.com"});
  auto results = f.recognize().reply.value;
  // Changes the stored url behind the commands' back. The ASSERT inside the lambda leaves the
  // lambda only, not the test.
  f.state->qr_links.with_session([](std::optional<QrSession>& stored) {
    ASSERT_TRUE(stored.has_value());
    stored->results[0].url = "HTTPS://EXAMPLE.com:443/a/./b/../c d?q#f";
  });
  EXPECT_TRUE(f.act("open_capture_qr", results[0]["id"]).reply.ok);
  // Traced: scheme and host go to lower case, ":443" is dropped as the default port of https,
  // "/a/./b/../c d" shrinks to "/a/c d", and the space becomes "%20". Query and fragment stay.
  EXPECT_EQ(RecordedLaunches::taken(), std::vector<std::string>{"https://example.com/a/c%20d?q#f"});
}

TEST(QrLinksCommands, TwoRecognitionsMayRunAThirdIsRefusedAndOnlyTheNewestStores) {
  QrFixture f;
  // Each run takes the next free number and waits for its own release.
  std::string dir = f.file("").string();
  // mkdir either creates the directory or fails, in one step, so two runs can never take the same
  // number. Each run reports "started-n" and then blocks until "release-n" exists, which lets the
  // test choose the order in which they finish.
  f.helper("if mkdir '" + dir + "run-1' 2>/dev/null; then n=1; elif mkdir '" + dir + "run-2' 2>/dev/null; then n=2; else n=3; fi\n"
           "touch '" + dir + "started-'$n\n"
           "while [ ! -e '" + dir + "release-'$n ]; do sleep 0.02; done\n" +
           echo(ok_reply({{"values", {"from a run"}}})));
  auto first = f.call_async("recognize_capture_qr", {{"sessionId", f.session_id}});
  // The second call must not begin before the first has its number; otherwise run 1 might belong
  // to the newer call.
  ASSERT_TRUE(wait_for_file(f.file("started-1")));
  auto second = f.call_async("recognize_capture_qr", {{"sessionId", f.session_id}});
  ASSERT_TRUE(wait_for_file(f.file("started-2")));
  // Both runs are still blocked here, so this third request is refused at once instead of waiting
  // for a free place.
  EXPECT_EQ(f.recognize().reply.value, kUnavailable);

  // The newer run finishes first and stores its results. The older one then succeeds in its helper
  // but is answered with the error, because a newer recognition has begun since.
  release(f.file("release-2"));
  auto newest = second.get();
  ASSERT_TRUE(newest.reply.ok) << text_of(newest.reply);
  release(f.file("release-1"));
  EXPECT_EQ(first.get().reply.value, kUnavailable);
  // Served from the store with the newest ids. The count of 2 below covers both this call and the
  // refused third one: neither ran a helper.
  EXPECT_EQ(f.recognize().reply.value, newest.reply.value);
  EXPECT_EQ(f.runs(), 2);
}

}  // namespace
}  // namespace velmora::capture::qr
