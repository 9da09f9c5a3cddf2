#include "updates/curl_library.h"

#include <dlfcn.h>

#include <string>

namespace velunor::updates {
namespace {

// The soname the build's headers belong to.
constexpr const char* kLibraryName = "libcurl.so.4";

template <typename Function>
bool resolve(void* library, const char* name, Function& into) {
  into = reinterpret_cast<Function>(dlsym(library, name));
  return into != nullptr;
}

Result<const CurlLibrary*> load() {
  void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return make_error(std::string("the network library could not be loaded: ") +
                      (reason != nullptr ? reason : kLibraryName));
  }
  // Kept for the life of the process: transfers may run until its end.
  static CurlLibrary library;
  const bool complete = resolve(handle, "curl_global_init", library.global_init) &&
                        resolve(handle, "curl_easy_init", library.easy_init) &&
                        resolve(handle, "curl_easy_setopt", library.easy_setopt) &&
                        resolve(handle, "curl_easy_perform", library.easy_perform) &&
                        resolve(handle, "curl_easy_getinfo", library.easy_getinfo) &&
                        resolve(handle, "curl_easy_strerror", library.easy_strerror) &&
                        resolve(handle, "curl_easy_cleanup", library.easy_cleanup) &&
                        resolve(handle, "curl_slist_append", library.slist_append) &&
                        resolve(handle, "curl_slist_free_all", library.slist_free_all);
  if (!complete) return make_error(std::string(kLibraryName) + " lacks a function it should have");
  if (library.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return make_error("the network library could not start");
  }
  return &library;
}

}  // namespace

Result<const CurlLibrary*> curl_library() {
  // Loaded and initialised before the first handle, once; the static's
  // initialisation is thread-safe, which curl_global_init is not.
  static const Result<const CurlLibrary*> loaded = load();
  return loaded;
}

}  // namespace velunor::updates
