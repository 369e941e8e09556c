/*
 * Answers requests for the application's own URI scheme with assets from the resolver. Each
 * request starts in serve, which checks the origin and cuts the URI down to a path; a pool task
 * then looks the asset up, and the answer is posted back to the main thread, where finish hands it
 * to WebKit. The request object has to stay referenced across both hops.
 */
#include "shell/app_scheme.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/application.h"
#include "shell/main_thread.h"

namespace velmora::shell {
namespace {

// The defaults form the complete 404 answer; serve overwrites them only when an asset was found.
struct Answer {
  int status = 404;
  const char* reason = "Not Found";
  ServedAsset asset{{}, "text/plain; charset=utf-8", {}};
};

void finish(WebKitURISchemeRequest* request, Answer answer) {
  // GBytes borrows the string's buffer instead of copying it, so the string lives on the heap
  // until the last reference to the bytes is dropped.
  auto* content = new std::string(std::move(answer.asset.content));
  GBytes* bytes = g_bytes_new_with_free_func(content->data(), content->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, content);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, answer.status, answer.reason);
  webkit_uri_scheme_response_set_content_type(response, answer.asset.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.asset.content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (!answer.asset.content_security_policy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy", answer.asset.content_security_policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<Application*>(data);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  constexpr std::string_view kOrigin = "velmora://localhost";
  if (!uri.starts_with(kOrigin) || (uri.size() > kOrigin.size() && uri[kOrigin.size()] != '/')) {
    finish(request, Answer{});
    return;
  }
  std::string path = uri.substr(kOrigin.size());
  // "/app.js?v=1#top" is looked up as "/app.js".
  if (std::size_t cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);
  // Assets are decompressed per request: off the main thread, like file reads.
  g_object_ref(request);
  // The resolver is fetched here, before the task starts, so the task itself does not use `app`.
  // An empty resolver leads to the 404 answer.
  app->pools().spawn_blocking([request, path = std::move(path), resolve = app->asset_resolver()] {
    auto answer = std::make_shared<Answer>();
    if (auto asset = resolve ? resolve(path) : std::nullopt) {
      answer->status = 200;
      answer->reason = "OK";
      answer->asset = std::move(*asset);
    }
    // The reference taken in serve is released only after finish has used the request.
    main_thread::post([request, answer] {
      finish(request, std::move(*answer));
      g_object_unref(request);
    });
  });
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, Application* app) {
  webkit_web_context_register_uri_scheme(context, "velmora", serve, app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "velmora");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velmora");
}

}  // namespace velmora::shell
