#include "shell/asset_scheme.h"

#include <gio/gunixinputstream.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <string>
#include <variant>

#include "core/log.h"
#include "shell/application.h"
#include "shell/asset_path.h"
#include "shell/byte_range.h"
#include "shell/content_type.h"
#include "shell/main_thread.h"

namespace velmora::shell {
namespace {

// A media element asks for "bytes=N-" again and again while it plays; each answer
// is read into memory, so it is bounded.
constexpr std::uint64_t kMaxRangeBytes = 4 * 1024 * 1024;
// WebKit reads an answer 8 KiB at a time on the main loop. From a file each
// read is a trip through GLib's thread pool (a regular file cannot be polled):
// a 6 MB image took some 750 of them, over 100 ms on a loaded machine. A file
// up to this size is read at once here, on the blocking pool, and served from
// memory; an undeflated 4K frame is about 25 MB.
constexpr std::uint64_t kMaxInMemoryBytes = 32 * 1024 * 1024;
constexpr const char* kAppOrigin = "velmora://localhost";

struct Answer {
  int status = 500;
  std::string reason = "Internal Server Error";
  std::string content_type = "text/plain; charset=utf-8";
  std::string content_range;
  core::UniqueFd whole_file;  // 200 of a large file: streamed from here
  std::string bytes;           // other 200s, 206 and errors
  std::uint64_t length = 0;
};

Answer refuse(asset_path::AssetPathError error) {
  Answer answer;
  bool missing = error == asset_path::AssetPathError::not_found;
  answer.status = missing ? 404 : 403;
  answer.reason = missing ? "Not Found" : "Forbidden";
  answer.bytes = asset_path::message(error);
  answer.length = answer.bytes.size();
  return answer;
}

namespace blocking {

// False when the file ends before `length` bytes from `first`: it shrank under us.
bool read_at(int fd, std::uint64_t first, std::uint64_t length, std::string& out) {
  out.resize(length);
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(first + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

Answer answer(const std::string& url_path, const std::string& range_header, const std::vector<std::string>& roots) {
  auto opened = asset_path::blocking::open(url_path, roots);
  if (!opened) return refuse(opened.error());
  Answer answer;
  answer.content_type = std::string(content_type_for(opened->path));
  auto decision = byte_range::decide(range_header, opened->size);
  if (std::holds_alternative<byte_range::Unsatisfiable>(decision)) {
    answer.status = 416;
    answer.reason = "Range Not Satisfiable";
    answer.content_range = byte_range::unsatisfied_content_range(opened->size);
    return answer;
  }
  if (auto* partial = std::get_if<byte_range::Partial>(&decision)) {
    byte_range::Partial range = byte_range::cap(*partial, kMaxRangeBytes);
    if (!read_at(opened->fd.get(), range.first, range.length(), answer.bytes))
      return refuse(asset_path::AssetPathError::unreadable);
    answer.status = 206;
    answer.reason = "Partial Content";
    answer.length = range.length();
    answer.content_range = byte_range::content_range(range, opened->size);
    return answer;
  }
  answer.status = 200;
  answer.reason = "OK";
  answer.length = opened->size;
  if (opened->size > kMaxInMemoryBytes) {
    answer.whole_file = std::move(opened->fd);
  } else if (!read_at(opened->fd.get(), 0, opened->size, answer.bytes)) {
    return refuse(asset_path::AssetPathError::unreadable);
  }
  return answer;
}

}  // namespace blocking

void finish(WebKitURISchemeRequest* request, Answer answer) {
  GInputStream* stream;
  GBytes* bytes = nullptr;
  if (answer.whole_file) {
    stream = g_unix_input_stream_new(answer.whole_file.release(), TRUE);
  } else {
    auto* moved = new std::string(std::move(answer.bytes));
    bytes = g_bytes_new_with_free_func(moved->data(), moved->size(),
                                       [](gpointer p) { delete static_cast<std::string*>(p); }, moved);
    stream = g_memory_input_stream_new_from_bytes(bytes);
  }
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.length));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), answer.reason.c_str());
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(answer.length).c_str());
  soup_message_headers_append(headers, "Accept-Ranges", "bytes");
  // Lets the app's pages read the pixels of an asset image drawn to a canvas.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
  soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Content-Range, Content-Length, Accept-Ranges");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (!answer.content_range.empty()) soup_message_headers_append(headers, "Content-Range", answer.content_range.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  if (bytes != nullptr) g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<Application*>(data);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri.starts_with("asset://localhost/")) {
    finish(request, refuse(asset_path::AssetPathError::outside_scope));
    return;
  }
  // The raw path of the URI: WebKit's own path accessor may already have decoded
  // it, and decoding twice would turn %252E into '.'.
  std::string url_path = uri.substr(std::string_view("asset://localhost").size());
  if (std::size_t cut = url_path.find_first_of("?#"); cut != std::string::npos) url_path.resize(cut);
  std::string range;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* value = soup_message_headers_get_one(headers, "Range")) range = value;
  }
  g_object_ref(request);
  std::vector<std::string> roots = app->asset_roots();
  app->pools().spawn_blocking([request, url_path = std::move(url_path), range = std::move(range),
                               roots = std::move(roots)]() mutable {
    auto result = std::make_shared<Answer>(blocking::answer(url_path, range, roots));
    main_thread::post([request, result] {
      finish(request, std::move(*result));
      g_object_unref(request);
    });
  });
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, Application* app) {
  webkit_web_context_register_uri_scheme(context, "asset", serve, app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "asset");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "asset");
}

}  // namespace velmora::shell
