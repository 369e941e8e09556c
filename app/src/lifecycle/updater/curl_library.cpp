#include "lifecycle/updater/curl_library.h"

#include "core/log.h"

#ifndef VELMORA_CURL_SONAME
#error "the build names the libcurl library (VELMORA_CURL_SONAME)"
#endif

namespace velmora::lifecycle::updater {
namespace {

VELMORA_LIBRARY_CALLS_LOADER(CurlCalls, curl_library, VELMORA_CURL_CALLS, VELMORA_CURL_SONAME)

const CurlCalls* open_calls() {
  const CurlCalls* calls = curl_library();
  if (calls == nullptr) {
    // The line before names the library or the call that was missing.
    core::log::line("curl-unavailable", {{"reason", "library"}});
    return nullptr;
  }
  // Not thread-safe in itself: the static initialisation around this call is.
  if (calls->curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    core::log::line("curl-unavailable", {{"reason", "global_init"}});
    return nullptr;
  }
  return calls;
}

}  // namespace

const CurlCalls* curl_calls() {
  static const CurlCalls* calls = open_calls();
  return calls;
}

}  // namespace velmora::lifecycle::updater
