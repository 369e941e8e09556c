#include "shell/app_scheme.h"

#include <webkit2/webkit2.h>

#include <string>

#include "shell/application.h"
#include "shell/content_type.h"

namespace velmora::shell {
namespace {

void finish(WebKitURISchemeRequest* request, int status, const char* reason, std::string_view body,
            const std::string& content_type, const std::string& policy) {
  GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (!policy.empty() && content_type.starts_with("text/html")) {
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<Application*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string_view host;
  if (const char* uri = webkit_uri_scheme_request_get_uri(request)) host = uri;
  if (!host.starts_with("velmora://localhost/")) {
    finish(request, 404, "Not Found", {}, "text/plain; charset=utf-8", {});
    return;
  }
  const WebAsset* asset = find_web_asset(app->assets(), path ? path : "/");
  if (asset == nullptr) {
    finish(request, 404, "Not Found", {}, "text/plain; charset=utf-8", {});
    return;
  }
  std::string type = asset->content_type.empty() ? std::string(content_type_for(path ? path : "/index.html"))
                                                  : asset->content_type;
  if (path == nullptr || std::string_view(path) == "/") type = std::string(content_type_for("/index.html"));
  finish(request, 200, "OK", asset->bytes, type, app->content_security_policy());
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, Application* app) {
  webkit_web_context_register_uri_scheme(context, "velmora", serve, app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "velmora");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velmora");
}

}  // namespace velmora::shell
