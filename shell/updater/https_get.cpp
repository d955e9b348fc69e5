/*
 * Performs one blocking GET with libcurl and returns the status and the collected body, or throws
 * TransferError. https_get checks the address and headers and sets up a curl handle; curl then
 * calls back into on_body and on_progress while curl_easy_perform runs. Both callbacks reach the
 * same Transfer record, which carries the request in and the answer out. The request's own
 * callbacks therefore run on the calling thread, before https_get returns.
 */
#include "updater/https_get.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace sagewell::updater {
namespace {

// Lives on the stack of https_get for one transfer. `request` is borrowed from the caller, and
// `too_large` lets a stop for size be told apart from other write errors.
struct Transfer {
  const HttpsGet* request = nullptr;
  HttpsAnswer answer;
  bool started = false;
  bool too_large = false;
  CURL* curl = nullptr;
};

void ensure_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returning 0 for a non-empty piece makes curl end the transfer, which is how the size limit stops
// it.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const auto& request = *transfer->request;
  if (!transfer->started) {
    transfer->started = true;
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) return length;  // an error body, not streamed
    curl_off_t announced = -1;
    // The announced length allows a refusal before anything is kept: with max_body 100 and 250
    // announced, the first piece already ends the transfer. It stays -1 when the server names no
    // length.
    curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (request.max_body != 0 && announced > 0 &&
        static_cast<std::uint64_t>(announced) > request.max_body) {
      transfer->too_large = true;
      return 0;
    }
    if (request.on_start) {
      request.on_start(announced >= 0 ? std::optional<std::uint64_t>(announced) : std::nullopt);
    }
  }
  // Counts the bytes really received, since the announced length may be absent or describe the
  // compressed form. With a limit of 100, 90 held and 20 arriving, 110 is refused before the
  // append; exactly 100 passes.
  if (request.max_body != 0 && transfer->answer.body.size() + length > request.max_body) {
    transfer->too_large = true;
    return 0;
  }
  transfer->answer.body.append(data, length);
  long status = 0;
  curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
  if (request.on_chunk && status >= 200 && status < 300 && length > 0) request.on_chunk(length);
  return length;
}

// A non-zero result makes curl_easy_perform return CURLE_ABORTED_BY_CALLBACK; a null flag means
// the transfer cannot be cancelled.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<Transfer*>(user);
  const auto* cancelled = transfer->request->cancelled;
  return cancelled && cancelled->load() ? 1 : 0;
}

}  // namespace

bool is_valid_header(const std::string& name, const std::string& value) {
  static constexpr std::string_view kTokenExtras = "!#$%&'*+-.^_`|~";
  if (name.empty() || name.size() > 256 || value.size() > 8192) return false;
  const bool name_ok = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kTokenExtras.find(c) != std::string_view::npos;
  });
  const bool value_ok = std::all_of(value.begin(), value.end(), [](char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and fail the
    // range test.
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
  });
  return name_ok && value_ok;
}

HttpsAnswer https_get(const HttpsGet& request) {
  ensure_global_init();
  if (!request.url.starts_with("https://")) {
    throw TransferError("refused a non-https address: " + request.url);
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw TransferError("could not start a transfer");
  curl_slist* raw_headers = nullptr;
  const auto add_header = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(raw_headers, line.c_str());
    if (!next) throw TransferError("out of memory");
    raw_headers = next;
  };
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_guard(nullptr,
                                                                           curl_slist_free_all);
  add_header("Accept: " + request.accept);
  for (const auto& [name, value] : request.headers) {
    if (!is_valid_header(name, value)) throw TransferError("invalid header: " + name);
    add_header(name + ": " + value);
  }
  // curl does not copy the header list, so the guard has to keep it until the transfer is over.
  header_guard.reset(raw_headers);

  Transfer transfer;
  transfer.request = &request;
  transfer.curl = curl.get();
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file->c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, raw_headers);
  curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // what curl can decode
  if (request.timeout_bounds_whole_request) {
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.timeout_ms);
  } else {
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.timeout_ms);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounds up to whole seconds: 1500 ms gives 2. The minimum of 1 matters because 0 would switch
    // the stall check off.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, (request.timeout_ms + 999) / 1000));
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  // curl leaves on_progress uncalled unless progress reporting is turned on, and cancelling would
  // then do nothing.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  const CURLcode result = curl_easy_perform(c);
  // Checked before `result`, which in this case holds just a general write error.
  if (transfer.too_large) throw TransferError("the answer is larger than allowed");
  if (result == CURLE_ABORTED_BY_CALLBACK) throw TransferError("the transfer was cancelled");
  if (result == CURLE_OPERATION_TIMEDOUT) throw TransferError("the request timed out");
  if (result != CURLE_OK) {
    throw TransferError(std::string("request failed: ") + curl_easy_strerror(result));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.answer.status);
  // An empty success body never reached on_body: announce it now.
  if (!transfer.started && transfer.answer.status >= 200 && transfer.answer.status < 300 &&
      request.on_start) {
    curl_off_t announced = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    request.on_start(announced >= 0 ? std::optional<std::uint64_t>(announced) : std::nullopt);
  }
  return std::move(transfer.answer);
}

}  // namespace sagewell::updater
