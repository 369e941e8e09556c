#pragma once
// What the loopback media server answers one request with. WebKitGTK's media
// player only reads media through its own loader over http(s) and blob URLs, so
// recordings reach the page's <video> from `http://127.0.0.1:<port>/<token>/<path>`
// instead of the `asset://` scheme. The path part is the one `asset://` takes
// and passes the very same check (`asset_path::blocking::open`); the token is
// fresh for every run, so another program or user on the machine, or a web page
// aiming at loopback, cannot read a file without having seen a page of ours.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/unique_fd.h"
#include "shell/media_layouts.h"

namespace velmora::shell::media_answer {

// 32 random bytes as 64 lowercase hexadecimal digits, from libsodium's CSPRNG.
std::string random_token();

// Compares in constant time for tokens of the same length.
bool token_matches(std::string_view given, std::string_view token);

struct Request {
  std::string_view method;  // "GET", "HEAD", ...
  std::string_view path;    // the raw, still percent-encoded URL path
  std::string_view range;   // the Range header, empty when absent
};

struct Answer {
  int status = 500;
  std::string reason = "Internal Server Error";
  std::string content_type = "text/plain; charset=utf-8";
  std::string content_range;  // 206 and 416
  std::string allow;          // 405
  // 200 and 206: `length` bytes of `file` from `first` on, streamed; a HEAD
  // request gets the headers only. Other answers carry `text`. With a
  // `layout`, the offsets are those of the served layout, not of the file.
  core::UniqueFd file;
  std::shared_ptr<const mp4_relayout::Layout> layout;
  std::uint64_t first = 0;
  std::uint64_t length = 0;
  bool send_body = true;
  std::string text;
};

namespace blocking {

// Opens the file the request names (when the token and every path rule hold)
// and decides the range; nothing of the media is read yet. A fragmented MP4 is
// answered in the layout `layouts` plans for it (its headers are read then).
Answer answer(const Request& request, std::string_view token, std::span<const std::string> roots,
              MediaLayouts* layouts = nullptr);

}  // namespace blocking
}  // namespace velmora::shell::media_answer
