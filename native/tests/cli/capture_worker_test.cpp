/*
 * Runs run_capture_worker inside the test process, with one memory file as its input and another
 * as its output, and compares the bytes written after the ready line and the returned status. The
 * whole input is in place before the worker starts, so it meets the end of input right after the
 * last byte. worker_cli supplies a NativeCli whose list and prepare-capture answers are fixed,
 * which lets the tests compare replies byte for byte. Request lines and expected replies are built
 * from text, so malformed requests can be sent too.
 */
#include "cli/capture_worker.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/base64.h"
#include "core/unique_fd.h"

namespace velmora::native::cli {
namespace {

using core::json::Json;

struct OneDisplay final : screenshot::ScreenContentSource {
  // Not owned and may stay null; a test that sets it must keep the vector alive while the source
  // is in use. Being a pointer, it lets the const read() record its calls.
  std::vector<std::string>* calls = nullptr;
  protocol::NativeResult<screenshot::ScreenListing> read() const override {
    if (calls) calls->push_back("list");
    screenshot::ScreenListing l;
    // These values must agree with the JSON text in list_reply.
    l.displays = {models::DisplayInfo{"1", {0, 0, 10, 10}, 1, {10, 10}, true}};
    return l;
  }
};

// Answers prepare-capture with a fixed payload, to look at the rewritten reply.
struct FixedPreparation final : screenshot::CapturePreparationService {
  Json payload;
  explicit FixedPreparation(Json p) : payload(std::move(p)) {}
  protocol::NativeResult<Json> prepare(const screenshot::CapturePreparationRequest&) const override { return payload; }
};

// The returned factory holds its own copy of `preparation` and builds a new NativeCli at each
// call. It starts from the default services and replaces the ones these tests reach.
std::function<NativeCli()> worker_cli(Json preparation = Json::object()) {
  return [preparation] {
    NativeServices s = NativeCli::with_defaults().services();
    s.content = screenshot::ContentService(std::make_shared<OneDisplay>());
    s.capture_preparation = std::make_shared<FixedPreparation>(preparation);
    // Clears the default warm-up, so these tests start without one; the warming test sets its own.
    s.warm_screen = nullptr;
    return NativeCli(std::move(s));
  };
}

core::UniqueFd memory_file(std::string_view bytes) {
  core::UniqueFd fd(memfd_create("worker", MFD_CLOEXEC));
  EXPECT_EQ(write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // Writing left the file offset at the end, where the worker would read nothing. A descriptor
  // that could not be created already failed the write check above.
  lseek(fd.get(), 0, SEEK_SET);
  return fd;
}

std::string contents(int fd) {
  std::string out;
  // The descriptor's offset stands after the worker's last write, so it must go back to the start
  // before reading.
  lseek(fd, 0, SEEK_SET);
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

struct Outcome {
  std::string out;  // after the ready line
  std::int32_t status;
  bool operator==(const Outcome&) const = default;
};

// The default factory is made anew for each call, so no state is carried over from one run to the
// next.
Outcome run_worker(std::string_view input, const std::function<NativeCli()>& make_cli = worker_cli()) {
  core::UniqueFd in = memory_file(input);
  core::UniqueFd out = memory_file("");
  std::int32_t status = run_capture_worker(make_cli, in.get(), out.get());
  std::string written = contents(out.get());
  EXPECT_EQ(written.substr(0, kWorkerReadyLine.size()), kWorkerReadyLine);
  // substr throws when its start lies past the end, so min keeps a short or missing ready line a
  // plain test failure.
  return {written.substr(std::min(written.size(), kWorkerReadyLine.size())), status};
}

const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// `arguments` goes in as raw JSON, which allows a null as well as an array. `extra` must bring its
// own leading comma.
std::string line(std::string_view arguments, std::string_view id = kId, std::string_view extra = "") {
  return R"({"schemaVersion":1,"requestId":")" + std::string(id) + R"(","arguments":)" + std::string(arguments) +
         std::string(extra) + "}\n";
}

const std::string kList = R"(["list","--exclude-parent-application"])";

std::string list_reply(std::string_view id = kId) {
  return R"({"data":{"displays":[{"framePoints":{"height":10,"width":10,"x":0,"y":0},"id":"1","isPrimary":true,)"
         R"("pixelSize":{"height":10,"width":10},"scaleFactor":1}],"permission":"granted","uiElements":[],"windows":[]},)"
         R"("ok":true,"requestId":")" + std::string(id) + R"(","schemaVersion":1})" + "\n";
}

// A request line padded with white space to exactly `size` bytes before its line feed.
std::string padded_line(std::size_t size) {
  std::string l = line(kList);
  l.pop_back();
  // `size` must be at least the length of the unpadded request, since the unsigned subtraction
  // would wrap. The caller adds the line feed.
  l.append(size - l.size(), ' ');
  return l;
}

// Status 0 means the input ended between lines, 2 that a line was refused or cut off. Replies to
// earlier lines stay in the output: a good request followed by half a line gives one reply and
// status 2.
TEST(CaptureWorker, LinesAndTheirOutcomes) {
  struct Case {
    const char* name;
    std::string input;
    Outcome expected;
  };
  std::string crlf = line(kList);
  // Goes in before the final line feed, so the line ends in "\r\n".
  crlf.insert(crlf.size() - 1, "\r");
  const Case cases[] = {
      {"input closed at once", "", {"", 0}},
      {"an empty line", "\n", {"", 2}},
      {"one request", line(kList), {list_reply(), 0}},
      {"carriage return before the line feed", crlf, {list_reply(), 0}},
      {"two requests in one read", line(kList) + line(kList), {list_reply() + list_reply(), 0}},
      {"input ends inside a line", line(kList) + R"({"schemaVersion")", {list_reply(), 2}},
      {"upper-case request id kept as sent", line(kList, "0F8FAD5B-D9CB-469F-A165-70867728950E"),
       {list_reply("0F8FAD5B-D9CB-469F-A165-70867728950E"), 0}},
      {"extra key ignored", line(kList, kId, R"(,"hint":"x")"), {list_reply(), 0}},
      {"request id that is no UUID", line(kList, "abc"), {"", 2}},
      {"schema version 2", R"({"schemaVersion":2,"requestId":")" + kId + R"(","arguments":)" + kList + "}\n", {"", 2}},
      {"missing arguments", R"({"schemaVersion":1,"requestId":")" + kId + "\"}\n", {"", 2}},
      {"null arguments", line("null"), {"", 2}},
      {"list without the flag", line(R"(["list"])"), {"", 2}},
      {"another command", line(R"(["status"])"), {"", 2}},
      {"prepare-capture with an empty text", line(R"(["prepare-capture","--request-json",""])"), {"", 2}},
      {"not JSON", "hello\n", {"", 2}},
      {"a refused line ends the worker before the next", "\n" + line(kList), {"", 2}},
      {"a line of exactly 24576 bytes", padded_line(24'576) + "\n", {list_reply(), 0}},
      {"a 24577th byte", padded_line(24'577), {"", 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_worker(c.input), c.expected);
  }
}

// The runner's screen keeps its display connection and grab memory, so one
// runner serves the worker's life, readied before the first request.
TEST(CaptureWorker, OneRunnerWarmedFirstAnswersEveryRequest) {
  std::vector<std::string> calls;
  int made = 0;
  auto make = [&] {
    ++made;
    NativeServices s = worker_cli()().services();
    auto source = std::make_shared<OneDisplay>();
    source->calls = &calls;
    s.content = screenshot::ContentService(source);
    s.warm_screen = [&] { calls.push_back("warm"); };
    return NativeCli(std::move(s));
  };
  EXPECT_EQ(run_worker(line(kList) + line(kList), make), (Outcome{list_reply() + list_reply(), 0}));
  EXPECT_EQ(made, 1);
  // Warm-up and listings share one log, so this checks their order as well as their number.
  EXPECT_EQ(calls, (std::vector<std::string>{"warm", "list", "list"}));
}

TEST(CaptureWorker, RepliesAreRewrittenWithSortedKeysAndEscapedSlashes) {
  // Keys go in out of order at both levels, zeta before alpha and b before a, so that a reply in
  // insertion order would fail.
  Json payload = Json::object();
  payload["zeta"] = Json::object({{"b", 1}, {"a", "/tmp/frozen/1.png"}});
  payload["alpha"] = true;
  const std::string request =
      core::base64::encode(R"({"schemaVersion":1,"sessionId":"s","directory":"/tmp/frozen"})");
  EXPECT_EQ(run_worker(line(R"(["prepare-capture","--request-json",")" + request + "\"]"), worker_cli(payload)),
            (Outcome{R"({"data":{"alpha":true,"zeta":{"a":"\/tmp\/frozen\/1.png","b":1}},"ok":true,"requestId":")" +
                         kId + R"(","schemaVersion":1})" + "\n",
                     0}));
}

TEST(CaptureWorker, AReplyTooLongForOneLineEndsTheWorkerWithoutWriting) {
  const std::string request = core::base64::encode(R"({"schemaVersion":1,"sessionId":"s","directory":"/tmp/x"})");
  const std::string prepare = line(R"(["prepare-capture","--request-json",")" + request + "\"]");
  // The envelope around this payload, with the request id, is one byte short of
  // the limit; one more character of payload reaches it.
  const std::string around = R"({"data":{"s":""},"ok":true,"requestId":")" + kId + R"(","schemaVersion":1})";
  // The envelope with an empty string is 96 bytes, and each x adds one byte because it needs no
  // escape. `fits` therefore fills the line to exactly kWorkerMaxReplyLine, not counting its line
  // feed.
  const std::size_t fits = kWorkerMaxReplyLine - around.size();
  EXPECT_EQ(run_worker(prepare, worker_cli(Json::object({{"s", std::string(fits, 'x')}}))).status, 0);
  // One character more gives status 1, and nothing follows the ready line, not even a part of the
  // reply.
  EXPECT_EQ(run_worker(prepare, worker_cli(Json::object({{"s", std::string(fits + 1, 'x')}}))), (Outcome{"", 1}));
}

}  // namespace
}  // namespace velmora::native::cli
