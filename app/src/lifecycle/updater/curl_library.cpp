#include "lifecycle/updater/curl_library.h"

#include <dlfcn.h>

#include "core/log.h"

#ifndef VELMORA_CURL_SONAME
#error "the build names the libcurl library (VELMORA_CURL_SONAME)"
#endif

namespace velmora::lifecycle::updater {
namespace {

template <class F>
bool bind(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(library, name));
  return slot != nullptr;
}

const CurlCalls* open_calls() {
  // Never closed: libcurl keeps global state (TLS back end, DNS cache) that a
  // later transfer reuses.
  void* library = dlopen(VELMORA_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    core::log::line("curl-unavailable", {{"reason", error != nullptr ? error : "dlopen"}});
    return nullptr;
  }
  static CurlCalls calls;
  const bool bound = bind(library, "curl_global_init", calls.global_init) &&
                     bind(library, "curl_easy_init", calls.easy_init) &&
                     bind(library, "curl_easy_setopt", calls.easy_setopt) &&
                     bind(library, "curl_easy_perform", calls.easy_perform) &&
                     bind(library, "curl_easy_getinfo", calls.easy_getinfo) &&
                     bind(library, "curl_easy_cleanup", calls.easy_cleanup) &&
                     bind(library, "curl_url", calls.url) && bind(library, "curl_url_set", calls.url_set) &&
                     bind(library, "curl_url_get", calls.url_get) &&
                     bind(library, "curl_url_cleanup", calls.url_cleanup) && bind(library, "curl_free", calls.free);
  if (!bound) {
    core::log::line("curl-unavailable", {{"reason", "symbols"}});
    return nullptr;
  }
  // Not thread-safe in itself: the static initialisation around this call is.
  if (calls.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    core::log::line("curl-unavailable", {{"reason", "global_init"}});
    return nullptr;
  }
  return &calls;
}

}  // namespace

const CurlCalls* curl_calls() {
  static const CurlCalls* calls = open_calls();
  return calls;
}

}  // namespace velmora::lifecycle::updater
