#pragma once
// libcurl is opened by the updater's first transfer or URL check instead of at
// exec: linked normally it brings 12 libraries that nothing else at start needs
// (GnuTLS, OpenSSL, SSH, LDAP, RTMP, SASL) and their relocations to every start,
// the start to the tray included, for a feature that runs now and then.
//
// Threads: any; the library is opened once, and later calls return the first
// answer.

#include <curl/curl.h>

#include "core/library_calls.h"

#define VELMORA_CURL_CALLS(X)                                                                            \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_perform) X(curl_easy_getinfo)    \
  X(curl_easy_cleanup) X(curl_url) X(curl_url_set) X(curl_url_get) X(curl_url_cleanup) X(curl_free)

namespace velmora::lifecycle::updater {

VELMORA_LIBRARY_CALLS_STRUCT(CurlCalls, VELMORA_CURL_CALLS)

// The bound calls, global initialisation done; none when the library or one
// of its functions is missing (logged once).
const CurlCalls* curl_calls();

}  // namespace velmora::lifecycle::updater
