/*
 * Fetches one URL with libcurl and returns the status code and body, or nothing when the transfer
 * itself fails. Each call makes its own easy handle, and collect appends the body into the
 * Response through the write callback. Redirects are followed up to five times, over HTTP and
 * HTTPS only, and both time limits come from Limits. The process-wide libcurl initialisation runs
 * once, before the first handle is made.
 */
#include "utils/helpers/http.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace oru::http {

namespace {

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    // Returning fewer bytes than libcurl handed over would make it abort the transfer, so the full
    // count is always reported.
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

}  // namespace

std::optional<Response> get(const std::string& url, Limits limits) {
    static std::once_flag global_init;
    // call_once runs the process-wide init exactly once, even when several threads call get at the
    // same time.
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return std::nullopt;
    Response response;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // Without this, libcurl may use signals for its time-outs, which does not suit a multithreaded
    // process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &response.body);
    // An HTTP error status such as 404 still counts as an answer here; only a failed transfer
    // gives none.
    if (curl_easy_perform(c) != CURLE_OK) return std::nullopt;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace oru::http
