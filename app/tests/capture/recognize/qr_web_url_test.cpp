// Which QR texts are web links. The URL parsing is checked against Node's URL
// (the URL Standard's reference behaviour) on one table of inputs, in this run.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../../history_test_support.h"
#include "capture/qr/web_url.h"
#include "core/json.h"

namespace velmora::capture::qr {
namespace {

using core::json::Json;

// Inputs free of control characters: the checks before parsing differ from a
// browser's on purpose and have their own test below.
const char* const kUrlInputs[] = {
    "HTTPS://Example.COM",
    "https://example.com",
    "http://example.com:80/",
    "https://example.com:443/a",
    "https://example.com:8443/a",
    "http://example.com:/x",
    "http:example.com/a",
    "https:/\\example.com//b",
    "http://example.com\\a\\b",
    "http://example.com/a/./b/../c",
    "http://example.com/a/%2e/b/%2E%2e/c",
    "http://example.com/..",
    "http://example.com/a/..",
    "http://example.com/a b\"<>`{}^|",
    "http://example.com/?q=a b'\"<>`#f a\"<>`",
    "http://example.com?x",
    "http://example.com#",
    "http://example.com/caf\u00e9?caf\u00e9#caf\u00e9",
    "http://ex%41mple.com/",
    "http://ex%2541mple.com/",
    "https://b\u00fccher.example/",
    "https://xn--bcher-kva.example/",
    "https://\u0440\u0444.example/",
    "https://faß.de/",
    "https://EXAMPLE.com./",
    "http://a..b/",
    "http://192.168.0.1/",
    "http://0x7f.1/",
    "http://0300.0250.0.1/",
    "http://4294967295/",
    "http://4294967296/",
    "http://1.2.3.4.5/",
    "http://1.2.3.256/",
    "http://1.2.3.09/",
    "http://example.1/",
    "http://[::1]/",
    "http://[2001:DB8:0:0:0:0:0:1]:8080/",
    "http://[1:0:0:2:0:0:0:3]/",
    "http://[::ffff:192.168.0.1]/",
    "http://[::1/",
    "http://[1::2::3]/",
    "http://u@x.com",
    "http://u:p@x.com",
    "http://:p@x.com",
    "http://@x.com",
    "http://:@x.com",
    "http://a@b@x.com",
    "http://x.com:65536/",
    "http://x.com:8a/",
    "http://ex ample.com/",
    "http://ex<ample.com/",
    "http://exa^mple.com/",
    "http://",
    "http:///",
    "http://@/",
    "ftp://example.com/",
    "mailto:a@example.com",
    "file:///etc/passwd",
    "javascript:alert(1)",
    "example.com",
    "//example.com",
    "https://example.com/a;b$c`d|e",
};

// Node's reading of each input, with the link rules applied on its side.
Json node_answers(const std::vector<std::string>& inputs) {
  // Holds the script and its input until the function returns, by which time node has finished.
  history::test_support::TempFolder temp;
  std::string input_path = temp.file("inputs.json");
  // The inputs travel in a file because they contain quotes, backticks and "$", which a shell
  // command line would alter. The stream is a temporary, so the file is flushed and closed at the
  // end of this statement, before node reads it.
  std::ofstream(input_path) << Json(inputs).dump();
  std::string script = temp.file("answers.js");
  std::ofstream(script) << R"(
const inputs = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
const out = inputs.map((s) => {
  let u;
  try { u = new URL(s); } catch { return null; }
  if (u.protocol !== 'http:' && u.protocol !== 'https:') return null;
  if (u.username !== '' || u.password !== '' || u.hostname === '') return null;
  return { href: u.href, host: u.hostname };
});
process.stdout.write(JSON.stringify(out));
)";
  // Node's argv[2] is the first argument after the script, here the input path.
  std::string command = "node '" + script + "' '" + input_path + "'";
  std::string text;
  // If the pipe cannot be opened, the text stays empty and the parse below deals with it.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    ::pclose(pipe);
  }
  // Parses without exceptions: empty or broken output gives a discarded value, which is not an
  // array, so the caller fails with a clear message instead of a throw.
  return Json::parse(text, nullptr, false);
}

TEST(QrWebUrl, LinksAgreeWithTheUrlStandardAsNodeReadsIt) {
  std::vector<std::string> inputs(std::begin(kUrlInputs), std::end(kUrlInputs));
  Json expected = node_answers(inputs);
  ASSERT_TRUE(expected.is_array()) << "node gave no answer";
  // Both lists are walked by one index below, so a shorter answer has to stop the test here.
  ASSERT_EQ(expected.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i]);
    auto link = web_url(inputs[i]);
    // Built in the shape the script writes, null for a refusal, so one comparison covers
    // acceptance, the full link and the host.
    Json ours = link ? Json{{"href", link->href}, {"host", link->host}} : Json(nullptr);
    EXPECT_EQ(ours, expected[i]);
  }
}

TEST(QrWebUrl, ControlAndBidiCharactersAndLengthAreRefusedBeforeTrimming) {
  const std::string path_of_2048 = "https://example.com/" + std::string(2048 - 20, 'a');
  struct Case {
    std::string text;
    std::optional<std::string> href;
  };
  // Plain and Unicode spaces around a link are trimmed, but a tab or line feed at either end
  // refuses it, although the URL Standard would strip them. This fixes the order: trimming first
  // could remove the very characters that must be refused. The "\xff" case is not valid UTF-8, and
  // a text of spaces has nothing left to parse.
  const Case cases[] = {
      {"  https://example.com  ", "https://example.com/"},
      {"\u00a0\u3000https://example.com\u2003", "https://example.com/"},
      {"https://x.com\n", std::nullopt},
      {"\thttps://x.com", std::nullopt},
      {"https://x.com/\u0085", std::nullopt},
      {"https://x.com/\x7f", std::nullopt},
      {"https://x.com/\u202e", std::nullopt},
      {"\u2066https://x.com", std::nullopt},
      {path_of_2048, path_of_2048},
      {path_of_2048 + "a", std::nullopt},
      {"https://x.com/\xff", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    // Cut to 40 bytes so that a failure in the 2048-character cases stays readable.
    SCOPED_TRACE(c.text.substr(0, 40));
    auto link = web_url(c.text);
    // Stops on a mismatch, so the expected link is known to be present when it is read below.
    ASSERT_EQ(link.has_value(), c.href.has_value());
    if (link) {
      EXPECT_EQ(link->href, *c.href);
    }
  }
}

}  // namespace
}  // namespace velmora::capture::qr
