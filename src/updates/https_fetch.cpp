#include "updates/https_fetch.h"

#include <memory>

#include "config/config.h"
#include "updates/curl_library.h"

namespace velunor::updates {
namespace {

struct Transfer {
  Bytes body;
  std::size_t cap = 0;
  bool over_cap = false;
  const std::atomic<bool>* stop = nullptr;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer.body.size() + length > transfer.cap) {
    transfer.over_cap = true;
    return 0;  // ends the transfer with a write error
  }
  transfer.body.insert(transfer.body.end(), data, data + length);
  return length;
}

int on_progress(void* user, curl_off_t /*total*/, curl_off_t /*now*/, curl_off_t /*up_total*/,
                curl_off_t /*up_now*/) {
  const auto* stop = static_cast<Transfer*>(user)->stop;
  return stop != nullptr && stop->load() ? 1 : 0;
}

// Each frees through the library it came from.
struct EasyDeleter {
  const CurlLibrary* curl;
  void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
struct ListDeleter {
  const CurlLibrary* curl;
  void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};

}  // namespace

Result<Bytes> fetch_https(const FetchRequest& request) {
  if (!request.url.starts_with("https://")) {
    return make_error("refused to fetch " + request.url + ": only https is allowed");
  }
  auto library = curl_library();
  if (!library) return make_error(library.error());
  const CurlLibrary& curl = **library;
  std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init(), EasyDeleter{&curl});
  if (!easy) return make_error("the network library could not start");
  const TransferLimits& limits = *request.limits;
  Transfer transfer{{}, request.cap, false, request.stop};
  const std::string accept = "Accept: " + request.accept;
  std::unique_ptr<curl_slist, ListDeleter> headers(curl.slist_append(nullptr, accept.c_str()),
                                                   ListDeleter{&curl});
  const std::string agent = std::string(config::kProductName) + "/" + std::string(config::kVersion);
  char error_text[CURL_ERROR_SIZE] = {};

  CURL* handle = easy.get();
  curl.easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl.easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  curl.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!limits.ca_file.empty()) curl.easy_setopt(handle, CURLOPT_CAINFO, limits.ca_file.c_str());
  curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(limits.connect_timeout.count()));
  curl.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.stall_bytes_per_second);
  curl.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_time.count()));
  curl.easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(limits.total_timeout.count()));
  curl.easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.cap));
  curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // time-outs without signals: we run on threads
  curl.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl.easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
  curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
  curl.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl.easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl.easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode done = curl.easy_perform(handle);
  if (transfer.over_cap || done == CURLE_FILESIZE_EXCEEDED) {
    return make_error(request.url + " is larger than " + std::to_string(request.cap) + " bytes");
  }
  if (done != CURLE_OK) {
    const std::string detail = error_text[0] != '\0' ? error_text : curl.easy_strerror(done);
    return make_error("fetching " + request.url + " failed: " + detail);
  }
  long status = 0;
  curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    return make_error(request.url + " answered with status " + std::to_string(status));
  }
  return std::move(transfer.body);
}

}  // namespace velunor::updates
