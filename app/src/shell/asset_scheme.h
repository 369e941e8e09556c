#pragma once
// `asset://localhost/<percent-encoded path>`: files under the application's cache
// and data folders, streamed, with single byte ranges answered 206 so media
// elements can seek. Opening and reading run on the blocking pool.
//
// WebKit reads a scheme answer 8 KiB per main-loop turn, and a file stream
// costs a GLib thread-pool trip per read, so files up to 32 MiB are read whole
// on the blocking pool and answered from memory; ranges are capped at 4 MiB.

typedef struct _WebKitWebContext WebKitWebContext;

namespace velmora::shell {

class Application;

void register_asset_scheme(WebKitWebContext* context, Application* app);

}  // namespace velmora::shell
