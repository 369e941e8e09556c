/*
 * Runs one blocking HTTPS download and hands the body on chunk by chunk. Both public functions go
 * through run, which prepares a libcurl handle and has on_data check each chunk before the sink
 * sees it. The two share a Transfer record: on_data stops libcurl by returning too small a count
 * and leaves the reason in a flag, which run reads before libcurl's own result code.
 */
#include "lifecycle/updater/https_client.h"

#include <memory>

#include "core/log.h"
#include "lifecycle/updater/curl_library.h"

namespace velmora::lifecycle::updater::blocking {

namespace {

// Carries the call table because libcurl is loaded at run time and its functions are reached
// through pointers.
struct EasyFree {
  const CurlCalls* curl;
  void operator()(CURL* handle) const { curl->curl_easy_cleanup(handle); }
};

// Lives on run's stack while the transfer is performed. received never exceeds limit, so limit -
// received cannot wrap.
struct Transfer {
  const CurlCalls* curl = nullptr;
  CURL* handle = nullptr;
  std::uint64_t limit = 0;
  std::uint64_t received = 0;
  const ChunkSink* sink = nullptr;
  bool too_large = false;
  bool sink_failed = false;
  bool bad_status = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const CurlCalls& curl = *transfer.curl;
  const std::size_t length = size * count;
  // The body of an error answer is nobody's download.
  long status = 0;
  if (curl.curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
    transfer.bad_status = true;
    return 0;
  }
  // With a limit of 1000 and 900 received, 100 more bytes pass; 101 are refused whole, before the
  // sink gets any of them.
  if (length > transfer.limit - transfer.received) {
    transfer.too_large = true;
    return 0;
  }
  transfer.received += length;
  // libcurl reports -1 when the answer has no Content-Length, and total then stays empty.
  curl_off_t announced = -1;
  std::optional<std::uint64_t> total;
  if (curl.curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
      announced >= 0)
    total = static_cast<std::uint64_t>(announced);
  if (!(*transfer.sink)(data, length, transfer.received, total)) {
    transfer.sink_failed = true;
    return 0;
  }
  return length;
}

std::expected<std::uint64_t, TransferError> run(const std::string& url, std::uint64_t limit,
                                                const TransferOptions& options, const ChunkSink& sink) {
  const CurlCalls* curl = curl_calls();
  if (curl == nullptr) return std::unexpected(TransferError::setup);
  std::unique_ptr<CURL, EasyFree> handle(curl->curl_easy_init(), EasyFree{curl});
  if (!handle) return std::unexpected(TransferError::setup);
  Transfer transfer{curl, handle.get(), limit, 0, &sink};
  CURL* h = handle.get();
  // The chain stops at the first option libcurl rejects, and no transfer starts then. A build of
  // libcurl without one of these options therefore gives setup, not a transfer with weaker
  // settings.
  bool set = curl->curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
             curl->curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
             curl->curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
             curl->curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
             curl->curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
             curl->curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
             curl->curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
             curl->curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl->curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L) == CURLE_OK &&
             // A stalled server ends the transfer instead of holding the update gate forever.
             curl->curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
             curl->curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L) == CURLE_OK &&
             curl->curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_data) == CURLE_OK &&
             curl->curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  if (set && options.ca_file) set = curl->curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file->c_str()) == CURLE_OK;
  if (!set) return std::unexpected(TransferError::setup);
  CURLcode code = curl->curl_easy_perform(h);
  // Each of these flags also makes curl_easy_perform return an error, so testing code first would
  // report them all as network.
  if (transfer.bad_status) return std::unexpected(TransferError::status);
  if (transfer.too_large) return std::unexpected(TransferError::too_large);
  if (transfer.sink_failed) return std::unexpected(TransferError::write);
  if (code != CURLE_OK) {
    core::log::line("update_transfer_failed", {{"curl", std::to_string(static_cast<int>(code))}});
    return std::unexpected(TransferError::network);
  }
  long status = 0;
  // An answer without a body never reaches on_data, so its status has to be checked here as well.
  curl->curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    core::log::line("update_transfer_status", {{"status", std::to_string(status)}});
    return std::unexpected(TransferError::status);
  }
  return transfer.received;
}

}  // namespace

std::expected<std::string, TransferError> fetch(const std::string& url, std::size_t limit,
                                                const TransferOptions& options) {
  std::string body;
  // run checks the limit before each append, so body never grows past it. The sink always answers
  // true, so no write error comes from it.
  auto received = run(url, limit, options, [&body](const char* data, std::size_t size, std::uint64_t,
                                                   std::optional<std::uint64_t>) {
    body.append(data, size);
    return true;
  });
  if (!received) return std::unexpected(received.error());
  return body;
}

// Chunks may have reached the sink before an error comes back, so what it stored is complete only
// when a count is returned.
std::expected<std::uint64_t, TransferError> download(const std::string& url, std::uint64_t limit,
                                                     const TransferOptions& options, const ChunkSink& sink) {
  return run(url, limit, options, sink);
}

}  // namespace velmora::lifecycle::updater::blocking
