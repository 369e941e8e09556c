// The loopback media server over real HTTP: what it serves, what it refuses,
// and that ranges and whole files arrive complete when they span many chunks.

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/media_server.h"
#include "shell/percent_encoding.h"

namespace velmora::shell {
namespace {

namespace fs = std::filesystem;

// What a test looks at in an answer; a header that was not sent is an empty string here.
struct Reply {
  guint status = 0;
  std::string body;
  std::string content_range;
  std::string content_length;
  std::string allow_origin;
};

// Gives each test its own temporary tree, server and client session. Only "data" is in the
// server's scope; "home" lies beside it to stand for files the page may not read.
class ShellMediaServer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-media-XXXXXX").string();
    // mkdtemp replaces the X's in place, hence the writable string.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Resolves links in the temporary directory's own path, so the only symbolic link a test meets
    // is the one made below.
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "data" / "recordings");
    fs::create_directories(root_ / "home");
    // Many chunks long, with every offset telling which byte it is.
    for (std::size_t i = 0; i < 700 * 1024; ++i) media_.push_back(static_cast<char>((i * 7 + i / 251) & 0xff));
    std::ofstream(root_ / "data" / "recordings" / "take 1.mp4", std::ios::binary) << media_;
    std::ofstream(root_ / "home" / "secret.txt") << "secret";
    // The link's name lies inside the scope and its target outside, so checking the name alone
    // would let it through.
    fs::create_symlink(root_ / "home" / "secret.txt", root_ / "data" / "link.mp4");
    std::ofstream(root_ / "data" / "recordings" / "page.html") << "<script>secret</script>";
    std::ofstream(root_ / "data" / "recordings" / "shape.svg") << "<svg onload='secret'/>";
    // The second argument is the page's origin, which the replies are expected to carry in
    // Access-Control-Allow-Origin.
    auto started = MediaServer::start({(root_ / "data").string()}, "velmora://localhost");
    ASSERT_TRUE(started.has_value());
    server_ = std::move(*started);
    session_ = soup_session_new();
  }

  // Runs even when an assertion in SetUp failed, so the session may still be null and the server
  // unset.
  void TearDown() override {
    if (session_ != nullptr) g_object_unref(session_);
    server_.reset();
    fs::remove_all(root_);
  }

  // Encoding is needed for names such as "take 1.mp4", whose space cannot stand in a URL; base()
  // already ends with a slash.
  std::string url_of(const fs::path& path) const { return server_->base() + percent_encoding::encode(path.string()); }

  // Sends one request and blocks until the whole body is in. This thread runs no main loop
  // meanwhile, so the server has to answer without it. A refusal such as 404 is an ordinary reply
  // with its status; only a failed exchange sets error and fails the test.
  Reply fetch(const std::string& url, const char* method = "GET", const char* range = nullptr) {
    SoupMessage* message = soup_message_new(method, url.c_str());
    EXPECT_NE(message, nullptr) << url;
    // soup_message_new gives null for a URL it cannot parse, and EXPECT_NE does not stop the
    // function.
    if (message == nullptr) return {};
    SoupMessageHeaders* request = soup_message_get_request_headers(message);
    soup_message_headers_append(request, "Origin", "velmora://localhost");
    if (range != nullptr) soup_message_headers_append(request, "Range", range);
    GError* error = nullptr;
    GBytes* bytes = soup_session_send_and_read(session_, message, nullptr, &error);
    Reply reply;
    if (error != nullptr) {
      ADD_FAILURE() << url << ": " << error->message;
      g_error_free(error);
    }
    reply.status = soup_message_get_status(message);
    if (bytes != nullptr) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      // g_bytes_get_data may return null for an empty body, which must not reach assign.
      reply.body.assign(data == nullptr ? "" : data, size);
      g_bytes_unref(bytes);
    }
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    auto header = [headers](const char* name) {
      const char* value = soup_message_headers_get_one(headers, name);
      return std::string(value ? value : "");
    };
    reply.content_range = header("Content-Range");
    reply.content_length = header("Content-Length");
    reply.allow_origin = header("Access-Control-Allow-Origin");
    // The headers belong to the message, so they are copied into the reply before this.
    g_object_unref(message);
    return reply;
  }

  fs::path root_;
  // The 700 * 1024 = 716800 bytes of "take 1.mp4". The i / 251 term keeps the pattern from
  // repeating every 256 bytes: offset 0 holds 0, offset 256 holds 1 (1792 + 1, low eight bits), so
  // data sent from a wrong offset shows.
  std::string media_;
  std::unique_ptr<MediaServer> server_;
  SoupSession* session_ = nullptr;
};

TEST_F(ShellMediaServer, ListensOnLoopbackWithAFreshLongToken) {
  EXPECT_TRUE(server_->origin().starts_with("http://127.0.0.1:"));
  // The 1 skips the slash between origin and token.
  std::string token = server_->base().substr(server_->origin().size() + 1);
  ASSERT_EQ(token.size(), 65u);  // 64 hexadecimal digits and the slash
  auto other = MediaServer::start({(root_ / "data").string()}, "velmora://localhost");
  ASSERT_TRUE(other.has_value());
  // The origins are cut off first: two running servers have different ports, so whole bases would
  // differ even with equal tokens.
  EXPECT_NE((*other)->base().substr((*other)->origin().size()), server_->base().substr(server_->origin().size()));
}

TEST_F(ShellMediaServer, StreamsWholeFilesAndRangesToThePage) {
  const std::string url = url_of(root_ / "data" / "recordings" / "take 1.mp4");
  const std::string size = std::to_string(media_.size());

  Reply whole = fetch(url);
  EXPECT_EQ(whole.status, 200u);
  EXPECT_EQ(whole.content_length, size);
  // Compared inside EXPECT_TRUE so that a failure prints a size and not 700 KB of binary data.
  EXPECT_TRUE(whole.body == media_) << "whole file of " << whole.body.size() << " bytes";
  EXPECT_EQ(whole.allow_origin, "velmora://localhost");

  // An open range gets the whole rest, however many chunks it takes.
  Reply rest = fetch(url, "GET", "bytes=1000-");
  EXPECT_EQ(rest.status, 206u);
  // The last position is inclusive: "bytes 1000-716799/716800" for a body of 715800 bytes.
  EXPECT_EQ(rest.content_range, "bytes 1000-" + std::to_string(media_.size() - 1) + "/" + size);
  EXPECT_TRUE(rest.body == media_.substr(1000)) << "rest of " << rest.body.size() << " bytes";

  // Both ends count, so 300000-300009 is ten bytes.
  Reply middle = fetch(url, "GET", "bytes=300000-300009");
  EXPECT_EQ(middle.status, 206u);
  EXPECT_EQ(middle.body, media_.substr(300000, 10));

  Reply head = fetch(url, "HEAD");
  EXPECT_EQ(head.status, 200u);
  EXPECT_EQ(head.content_length, size);
  EXPECT_EQ(head.body, "");
}

TEST_F(ShellMediaServer, RefusesWhatThePageMayNotRead) {
  const std::string media = percent_encoding::encode((root_ / "data" / "recordings" / "take 1.mp4").string());
  const std::string token = server_->base().substr(server_->origin().size() + 1, 64);
  std::string wrong = token;
  // Changes one digit to another hexadecimal one, so the token keeps its length and form and only
  // its value is wrong.
  wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
  struct Case {
    const char* what;
    std::string url;
    const char* method;
    const char* range;
    guint status;
  };
  // A bad token gets the same 404 as a missing file, while a good token with a path that may not
  // be served gets 403.
  const std::vector<Case> cases = {
      {"a wrong token", server_->origin() + "/" + wrong + "/" + media, "GET", nullptr, 404},
      {"a token cut short", server_->origin() + "/" + token.substr(0, 63) + "/" + media, "GET", nullptr, 404},
      {"no token", server_->origin() + "/" + media, "GET", nullptr, 404},
      {"a path outside the scope", url_of(root_ / "home" / "secret.txt"), "GET", nullptr, 403},
      // libsoup already refuses a path whose decoded form holds "/../".
      {"a way out through ..", url_of(root_ / "data" / ".." / "home" / "secret.txt"), "GET", nullptr, 400},
      {"a symbolic link", url_of(root_ / "data" / "link.mp4"), "GET", nullptr, 403},
      {"a folder, never listed", url_of(root_ / "data" / "recordings"), "GET", nullptr, 403},
      {"a missing file", url_of(root_ / "data" / "recordings" / "gone.mp4"), "GET", nullptr, 404},
      {"a page", url_of(root_ / "data" / "recordings" / "page.html"), "GET", nullptr, 403},
      {"an SVG", url_of(root_ / "data" / "recordings" / "shape.svg"), "GET", nullptr, 403},
      {"a range past the end", server_->base() + media, "GET", "bytes=99999999-", 416},
      {"a write", server_->base() + media, "PUT", nullptr, 405},
      {"a delete", server_->base() + media, "DELETE", nullptr, 405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply reply = fetch(c.url, c.method, c.range);
    EXPECT_EQ(reply.status, c.status);
    // The refused files all contain this word, so a reply with the right status that still leaked
    // their content would fail.
    EXPECT_EQ(reply.body.find("secret"), std::string::npos);
    if (c.status == 416) {
      EXPECT_EQ(reply.content_range, "bytes */" + std::to_string(media_.size()));
    }
  }
}

// A recording in the recorder's fragmented layout reaches the page as one
// movie (mp4_relayout.h): the whole answer and any range of it are the same
// served bytes, and ffmpeg reads the very packets of the recording from them.
TEST_F(ShellMediaServer, ServesAFragmentedRecordingInOneLayoutForEveryRange) {
  const fs::path recording = root_ / "data" / "recordings" / "fragmented.mp4";
  // Fragments last 10000000 microseconds, so 12 seconds of video and sound make more than one. The
  // empty_moov flag leaves the packets to be described by the fragments.
  const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x90:rate=30 -f lavfi -i "
                           "sine=sample_rate=48000 -t 12 -map 0:v -map 1:a -c:v libx264 -preset ultrafast "
                           "-pix_fmt yuv420p -c:a aac -frag_duration 10000000 -movflags +empty_moov+default_base_moof '" +
                           recording.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::string url = url_of(recording);
  const Reply whole = fetch(url);
  ASSERT_EQ(whole.status, 200u);
  EXPECT_EQ(whole.content_length, std::to_string(whole.body.size()));
  // Another size than the file on disk shows that the bytes were not simply passed through.
  EXPECT_NE(whole.body.size(), fs::file_size(recording)) << "served laid out anew";

  // Starts a third of the way in. Offsets must count in the served layout: a range cut from the
  // file on disk would give other bytes and another total.
  const std::size_t from = whole.body.size() / 3;
  const Reply rest = fetch(url, "GET", ("bytes=" + std::to_string(from) + "-").c_str());
  EXPECT_EQ(rest.status, 206u);
  EXPECT_EQ(rest.content_range,
            "bytes " + std::to_string(from) + "-" + std::to_string(whole.body.size() - 1) + "/" + whole.content_length);
  EXPECT_TRUE(rest.body == whole.body.substr(from));

  const fs::path copy = root_ / "served.mp4";
  std::ofstream(copy, std::ios::binary) << whole.body;
  // Lists the packets without decoding them, since the streams are copied. The grep drops the
  // header lines, and awk leaves out the fourth field, the duration.
  const auto packets = [](const fs::path& path) {
    // Stream, times, size and checksum of each packet (durations are reported differently for fragments).
    const std::string command = "ffmpeg -nostdin -v error -i '" + path.string() +
                                "' -map 0 -c copy -f framemd5 - | grep -v '^#' | awk -F, '{print $1,$2,$3,$5,$6}' > '" +
                                path.string() + ".md5'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(path.string() + ".md5");
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Equal lists mean the new layout kept every packet's times, size and content.
  EXPECT_EQ(packets(copy), packets(recording));
}

}  // namespace
}  // namespace velmora::shell
