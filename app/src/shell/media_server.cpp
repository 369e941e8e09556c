#include "shell/media_server.h"

#include <libsoup/soup.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <span>
#include <thread>

#include "core/log.h"
#include "shell/media_answer.h"

namespace velmora::shell {
namespace {

// One read per chunk written: small enough to keep the loop responsive for the
// other requests, large enough that a local file streams at disk speed.
constexpr std::uint64_t kChunkBytes = 256 * 1024;

struct Stream {
  core::UniqueFd file;
  std::shared_ptr<const mp4_relayout::Layout> layout;  // null: the file as it is
  std::uint64_t next = 0;
  std::uint64_t end = 0;  // one past the last byte
};

// Reads up to `want` bytes at `offset` of what is served: the file's own
// bytes, or those of its layout.
ssize_t read_served(const Stream& stream, char* into, std::uint64_t want, std::uint64_t offset) {
  if (stream.layout) {
    const auto read = stream.layout->read(pread_reader(stream.file.get()), offset,
                                          std::span(reinterpret_cast<std::uint8_t*>(into), want));
    return read ? static_cast<ssize_t>(*read) : -1;
  }
  ssize_t n;
  do {
    n = ::pread(stream.file.get(), into, want, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

// Appends the next chunk, or completes the body once the range is sent. A file
// that shrank under us ends the body early; the client sees a short answer,
// which it treats as a failed load, never as the end of the media.
void append_next(SoupServerMessage* message, Stream* stream) {
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  if (stream->next >= stream->end) {
    soup_message_body_complete(body);
    return;
  }
  std::uint64_t want = std::min(kChunkBytes, stream->end - stream->next);
  auto* bytes = static_cast<char*>(g_malloc(want));
  const ssize_t n = read_served(*stream, bytes, want, stream->next);
  if (n <= 0) {
    g_free(bytes);
    core::log::line("media-read-failed", {{"offset", std::to_string(stream->next)}});
    stream->next = stream->end;
    soup_message_body_complete(body);
    return;
  }
  stream->next += static_cast<std::uint64_t>(n);
  soup_message_body_append_take(body, reinterpret_cast<guchar*>(bytes), static_cast<gsize>(n));
}

void wrote_chunk_cb(SoupServerMessage* message, gpointer data) { append_next(message, static_cast<Stream*>(data)); }

}  // namespace

struct MediaServer::Loop {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::vector<std::string> roots;
  std::string page_origin;
  std::string token;
  MediaLayouts layouts;
  std::thread thread;

  ~Loop() {
    if (thread.joinable()) {
      // An idle source, not g_main_loop_quit: a quit before the loop runs is lost.
      GSource* source = g_idle_source_new();
      g_source_set_callback(
          source,
          [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop, nullptr);
      g_source_attach(source, context);
      g_source_unref(source);
      thread.join();
    }
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  static void handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
    static_cast<Loop*>(data)->respond(message);
  }

  void respond(SoupServerMessage* message) {
    GUri* uri = soup_server_message_get_uri(message);
    SoupMessageHeaders* request_headers = soup_server_message_get_request_headers(message);
    const char* range = soup_message_headers_get_one(request_headers, "Range");
    media_answer::Request request{soup_server_message_get_method(message), uri ? g_uri_get_path(uri) : "",
                                  range ? range : ""};
    media_answer::Answer answer = media_answer::blocking::answer(request, token, roots, &layouts);

    soup_server_message_set_status(message, static_cast<guint>(answer.status), answer.reason.c_str());
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", page_origin.c_str());
    soup_message_headers_replace(headers, "Access-Control-Expose-Headers",
                                 "Content-Range, Content-Length, Accept-Ranges");
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    if (!answer.content_range.empty()) soup_message_headers_replace(headers, "Content-Range", answer.content_range.c_str());
    if (!answer.allow.empty()) soup_message_headers_replace(headers, "Allow", answer.allow.c_str());

    SoupMessageBody* body = soup_server_message_get_response_body(message);
    if (!answer.file) {
      soup_message_body_append(body, SOUP_MEMORY_COPY, answer.text.data(), answer.text.size());
      soup_message_body_complete(body);
      return;
    }
    soup_message_headers_replace(headers, "Accept-Ranges", "bytes");
    soup_message_headers_set_content_length(headers, static_cast<goffset>(answer.length));
    // Written chunks are dropped, so a long recording never sits in memory.
    soup_message_body_set_accumulate(body, FALSE);
    if (!answer.send_body || answer.length == 0) {
      soup_message_body_complete(body);
      return;
    }
    auto* stream = new Stream{std::move(answer.file), std::move(answer.layout), answer.first, answer.first + answer.length};
    // The stream lives as long as the message; a client that goes away ends both.
    g_signal_connect_data(
        message, "wrote-chunk", G_CALLBACK(wrote_chunk_cb), stream,
        [](gpointer data, GClosure*) { delete static_cast<Stream*>(data); }, GConnectFlags{});
    append_next(message, stream);
  }

  // The thread's body: owns the server, which lives only inside the loop.
  void run(std::promise<int> port) {
    g_main_context_push_thread_default(context);
    SoupServer* server = soup_server_new("server-header", "velmora", nullptr);
    soup_server_add_handler(server, nullptr, &Loop::handle, this, nullptr);
    GError* error = nullptr;
    int bound = -1;
    if (soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      GSList* uris = soup_server_get_uris(server);
      if (uris != nullptr) bound = g_uri_get_port(static_cast<GUri*>(uris->data));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    } else {
      core::log::line("media-server-failed", {{"error", error ? error->message : "unknown"}});
      g_clear_error(&error);
    }
    port.set_value(bound);
    if (bound > 0) g_main_loop_run(loop);
    soup_server_disconnect(server);
    g_object_unref(server);
    // Sources the connections left behind go with the loop's last iterations.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
  }
};

const char* message(MediaServerError error) {
  switch (error) {
    case MediaServerError::no_listener: return "The local media server could not listen on 127.0.0.1.";
    case MediaServerError::no_thread: return "The local media server's thread could not be started.";
  }
  return "The local media server failed.";
}

std::expected<std::unique_ptr<MediaServer>, MediaServerError> MediaServer::start(std::vector<std::string> roots,
                                                                               std::string page_origin) {
  std::unique_ptr<MediaServer> server(new MediaServer());
  server->token_ = media_answer::random_token();
  server->loop_ = std::make_unique<Loop>();
  server->loop_->roots = std::move(roots);
  server->loop_->page_origin = std::move(page_origin);
  server->loop_->token = server->token_;
  std::promise<int> bound;
  std::future<int> port = bound.get_future();
  try {
    server->loop_->thread = std::thread([loop = server->loop_.get(), bound = std::move(bound)]() mutable {
      loop->run(std::move(bound));
    });
  } catch (const std::system_error&) {
    return std::unexpected(MediaServerError::no_thread);
  }
  int value = port.get();
  if (value <= 0) return std::unexpected(MediaServerError::no_listener);
  server->origin_ = "http://127.0.0.1:" + std::to_string(value);
  return server;
}

MediaServer::~MediaServer() = default;

}  // namespace velmora::shell
