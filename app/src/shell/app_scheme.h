#pragma once
// `velmora://localhost/`: the web bundle, served from memory.

typedef struct _WebKitWebContext WebKitWebContext;

namespace velmora::shell {

class Application;

// `app` outlives the context.
void register_app_scheme(WebKitWebContext* context, Application* app);

}  // namespace velmora::shell
