/*
 * Owning wrappers and shared defaults for libcurl: global initialisation runs once, every easy
 * handle is limited to http and https with TLS checks on, and header lists grow through append.
 */
#include "desktop/plugins/curl_handle.hpp"

#include <mutex>

#include "desktop/error.hpp"

namespace desktop::curl {

void init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Easy make_easy() {
    init_once();
    Easy easy(curl_easy_init());
    // curl_easy_init gives null on failure, which becomes a thrown Error.
    if (!easy) throw Error("libcurl could not make a request handle");
    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    return easy;
}

void append(List& list, const char* line) {
    curl_slist* next = curl_slist_append(list.get(), line);
    if (!next) throw Error("out of memory");
    // curl_slist_append returns the list's head, the same pointer as before when the list is not
    // empty; releasing first keeps reset from freeing that very list.
    list.release();
    list.reset(next);
}

}  // namespace desktop::curl
