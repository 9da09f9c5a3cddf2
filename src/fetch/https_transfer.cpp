#include "fetch/https_transfer.h"

#include <curl/curl.h>

#include <memory>

namespace velunor::fetch {
namespace {

struct Received {
  std::vector<std::uint8_t> body;
  std::size_t cap = 0;
  bool over_cap = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& received = *static_cast<Received*>(user);
  const std::size_t length = size * count;
  if (received.body.size() + length > received.cap) {
    received.over_cap = true;
    return 0;  // ends the transfer with a write error
  }
  received.body.insert(received.body.end(), data, data + length);
  return length;
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

Result<std::vector<std::uint8_t>> run_transfer(const Transfer& transfer) {
  if (!transfer.url.starts_with("https://")) {
    return make_error("refused to fetch " + transfer.url + ": only https is allowed");
  }
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return make_error("the network library could not start");
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return make_error("the network library could not start");
  Received received{{}, transfer.cap, false};
  const std::string accept = "Accept: " + transfer.accept;
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, accept.c_str()));
  char error_text[CURL_ERROR_SIZE] = {};

  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, transfer.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!transfer.ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, transfer.ca_file.c_str());
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(transfer.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, transfer.stall_bytes_per_second);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(transfer.stall_time.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(transfer.total_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.cap));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, transfer.user_agent.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode done = curl_easy_perform(handle);
  if (received.over_cap || done == CURLE_FILESIZE_EXCEEDED) {
    return make_error(transfer.url + " is larger than " + std::to_string(transfer.cap) + " bytes");
  }
  if (done != CURLE_OK) {
    const std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(done);
    return make_error("fetching " + transfer.url + " failed: " + detail);
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    return make_error(transfer.url + " answered with status " + std::to_string(status));
  }
  return std::move(received.body);
}

}  // namespace velunor::fetch
