// The HTTP plug-in's URL scope, on any bytes: lines of text, the last one a URL, the ones
// before it the scope's patterns; with no pattern line, the application's own scope is used.
//
// A pattern that is not of the scope's form is a `desktop::Error`, nothing else. A URL the
// scope allows is sent as the text `check` gives, and that text is itself allowed and sent
// unchanged: the URL that was checked is the URL that is sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/error.hpp"
#include "desktop/http.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> patterns;
    std::string_view url = input;
    for (auto end = url.find('\n'); end != std::string_view::npos; end = url.find('\n')) {
        patterns.emplace_back(url.substr(0, end));
        url.remove_prefix(end + 1);
    }
    if (patterns.empty()) {
        patterns = {"http://localhost:3000/*", "https://lab.example.org/api/*",
                    "https://updates.example.org/oru/latest.json"};
    }
    desktop::UrlScope scope;
    try {
        scope = desktop::UrlScope(patterns);
    } catch (const desktop::Error&) {
        return 0;
    }
    const auto sent = scope.check(url);
    if (sent && scope.check(*sent) != sent) std::abort();
    return 0;
}
