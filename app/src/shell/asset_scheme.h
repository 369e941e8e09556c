#pragma once
// `asset://localhost/<percent-encoded path>`: files under the application's cache
// and data folders, streamed, with single byte ranges answered 206 so media
// elements can seek. Opening and reading run on the blocking pool.

typedef struct _WebKitWebContext WebKitWebContext;

namespace velmora::shell {

class Application;

void register_asset_scheme(WebKitWebContext* context, Application* app);

}  // namespace velmora::shell
