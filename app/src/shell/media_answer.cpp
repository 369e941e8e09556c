#include "shell/media_answer.h"

#include <sodium.h>
#include <sys/stat.h>

#include <array>
#include <variant>

#include "core/log.h"
#include "shell/asset_path.h"
#include "shell/byte_range.h"
#include "shell/content_type.h"

namespace velmora::shell::media_answer {
namespace {

Answer text_answer(int status, std::string reason, std::string text) {
  Answer answer;
  answer.status = status;
  answer.reason = std::move(reason);
  answer.text = std::move(text);
  answer.length = answer.text.size();
  return answer;
}

// An unknown token says nothing about which files exist.
Answer not_found() { return text_answer(404, "Not Found", "Not found."); }

Answer refuse(asset_path::AssetPathError error) {
  if (error == asset_path::AssetPathError::not_found) return text_answer(404, "Not Found", asset_path::message(error));
  return text_answer(403, "Forbidden", asset_path::message(error));
}

}  // namespace

std::string random_token() {
  // Idempotent and safe from any thread; it fails only where the system has no
  // entropy source, and then randombytes_buf aborts rather than answer weakly.
  if (sodium_init() < 0) core::log::line("sodium-init-failed");
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, bytes.size() * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  sodium_memzero(bytes.data(), bytes.size());
  return std::string(hex.data(), bytes.size() * 2);
}

bool token_matches(std::string_view given, std::string_view token) {
  // The length of a token is no secret; its digits are.
  if (token.empty() || given.size() != token.size()) return false;
  return sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

namespace blocking {

Answer answer(const Request& request, std::string_view token, std::span<const std::string> roots,
              MediaLayouts* layouts) {
  // "/<token>/<path as asset:// takes it>"
  std::string_view path = request.path;
  if (!path.starts_with('/')) return not_found();
  path.remove_prefix(1);
  std::size_t slash = path.find('/');
  if (slash == std::string_view::npos || !token_matches(path.substr(0, slash), token)) return not_found();
  std::string_view file_path = path.substr(slash);

  if (request.method != "GET" && request.method != "HEAD") {
    Answer answer = text_answer(405, "Method Not Allowed", "Only GET and HEAD are answered.");
    answer.allow = "GET, HEAD";
    return answer;
  }

  auto opened = asset_path::blocking::open(file_path, roots);
  if (!opened) return refuse(opened.error());

  Answer answer;
  answer.content_type = std::string(content_type_for(opened->path));
  answer.send_body = request.method == "GET";
  std::uint64_t size = opened->size;
  struct stat st {};
  if (layouts != nullptr && ::fstat(opened->fd.get(), &st) == 0) {
    answer.layout = layouts->layout_of(opened->fd.get(), st, answer.content_type);
    if (answer.layout) size = answer.layout->size;
  }
  auto decision = byte_range::decide(request.range, size);
  if (std::holds_alternative<byte_range::Unsatisfiable>(decision)) {
    Answer refused = text_answer(416, "Range Not Satisfiable", "The range lies outside the file.");
    refused.content_range = byte_range::unsatisfied_content_range(size);
    return refused;
  }
  if (auto* partial = std::get_if<byte_range::Partial>(&decision)) {
    // Streamed, so the whole range: WebKit's media source takes a 206's length
    // as the rest of the file and would stop at a shortened answer.
    answer.status = 206;
    answer.reason = "Partial Content";
    answer.first = partial->first;
    answer.length = partial->length();
    answer.content_range = byte_range::content_range(*partial, size);
  } else {
    answer.status = 200;
    answer.reason = "OK";
    answer.length = size;
  }
  answer.file = std::move(opened->fd);
  return answer;
}

}  // namespace blocking
}  // namespace velmora::shell::media_answer
