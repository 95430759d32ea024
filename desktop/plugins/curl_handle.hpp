// Owning wrappers for libcurl handles and the one-time global set-up, shared by the plug-ins
// that talk HTTP (the HTTP client and the updater).
#pragma once

#include <memory>

#include <curl/curl.h>

namespace desktop::curl {

// libcurl's global set-up, done once before the first handle is made.
void init_once();

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using List = std::unique_ptr<curl_slist, ListDeleter>;

// A new easy handle with the settings every request of the framework shares: http and https
// only, no signals (the handle runs on worker threads), certificate and host checks on.
// Throws desktop::Error when libcurl cannot make one.
Easy make_easy();

// Appends a line to a header list; throws desktop::Error when out of memory.
void append(List& list, const char* line);

}  // namespace desktop::curl
