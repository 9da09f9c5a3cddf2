#pragma once

// libcurl, loaded on first use instead of linked. Linked, it and the TLS,
// LDAP, SSH and RTMP libraries it pulls in are loaded and relocated at every
// start, before the first window, for a check that runs every six hours.

#include <curl/curl.h>

#include "common/result.h"

namespace velunor::updates {

struct CurlLibrary {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// The library, loaded and initialised once per process; later calls get the
// same library or the same error.
Result<const CurlLibrary*> curl_library();

}  // namespace velunor::updates
