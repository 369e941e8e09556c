#pragma once
// libcurl is opened by the updater's first transfer or URL check instead of at
// exec: linked normally it brings 12 libraries that nothing else at start needs
// (GnuTLS, OpenSSL, SSH, LDAP, RTMP, SASL) and their relocations to every start,
// the start to the tray included, for a feature that runs now and then.
//
// Threads: any; the library is opened once, and later calls return the first
// answer.

#include <curl/curl.h>

namespace velmora::lifecycle::updater {

struct CurlCalls {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_free) free = nullptr;
};

// The bound calls, global initialisation done; none when the library or one
// of its functions is missing (logged once).
const CurlCalls* curl_calls();

}  // namespace velmora::lifecycle::updater
