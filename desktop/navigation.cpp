#include "desktop/navigation.hpp"

#include <gio/gio.h>

#include "desktop/glib_ptr.hpp"
#include "desktop/log.hpp"

namespace desktop {

namespace {

struct UriDeleter {
    void operator()(GUri* u) const { g_uri_unref(u); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

UriPtr parse(std::string_view url) {
    // Spaces and control characters are never part of a URL we act on; GLib's parser would
    // take some of them into the host.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return nullptr;
    std::string text(url);
    // Strict parsing: a URL with spaces or stray characters is not taken apart leniently.
    return UriPtr(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
}

bool scheme_is(const GUri* uri, std::string_view scheme) {
    const char* s = g_uri_get_scheme(const_cast<GUri*>(uri));
    return s && g_ascii_strcasecmp(s, std::string(scheme).c_str()) == 0;
}

// Whether a mail address part (the addresses before the query, or a cc or bcc value) is only
// addresses. Mail programs decode it before they read it, and some then take a `?` in it as the
// start of a query or a `;` as the start of parameters: an encoded `?` ("%3F") or any `;`
// would let a page add fields that the query check below never saw.
bool mail_addresses_allowed(std::string_view part) {
    GCharPtr decoded(g_uri_unescape_segment(part.data(), part.data() + part.size(), nullptr));
    if (!decoded) return false;  // an encoded NUL or a broken escape
    return std::string_view(decoded.get()).find_first_of("?;") == std::string_view::npos;
}

// Whether a mailto query names only the fields of a message's text and recipients: subject,
// body, cc and bcc (names compared without regard to case). Anything else (attach=, a header
// of the mail program's own) is refused. Fields are split at `&` and at `;`, which some mail
// programs also take as a separator.
bool mail_fields_allowed(const char* query) {
    if (!query) return true;
    std::string_view rest(query);
    while (!rest.empty()) {
        auto end = rest.find_first_of("&;");
        std::string_view field = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (field.empty()) continue;
        auto equals = field.find('=');
        std::string name(field.substr(0, equals));
        GCharPtr decoded(g_uri_unescape_string(name.c_str(), nullptr));
        if (!decoded) return false;
        bool known = false;
        for (const char* allowed : {"subject", "body", "cc", "bcc"})
            known = known || g_ascii_strcasecmp(decoded.get(), allowed) == 0;
        if (!known) return false;
        const bool recipients = g_ascii_strcasecmp(decoded.get(), "cc") == 0 ||
                                g_ascii_strcasecmp(decoded.get(), "bcc") == 0;
        if (recipients && equals != std::string_view::npos &&
            !mail_addresses_allowed(field.substr(equals + 1)))
            return false;
    }
    return true;
}

}  // namespace

bool is_app_origin(std::string_view url, std::string_view scheme) {
    auto uri = parse(url);
    if (!uri || !scheme_is(uri.get(), scheme)) return false;
    const char* host = g_uri_get_host(uri.get());
    return host && g_ascii_strcasecmp(host, "localhost") == 0 && g_uri_get_port(uri.get()) == -1 &&
           g_uri_get_userinfo(uri.get()) == nullptr;
}

bool is_external(std::string_view url) {
    auto uri = parse(url);
    if (!uri) return false;
    for (std::string_view s : {"http", "https"}) {
        if (scheme_is(uri.get(), s)) {
            const char* host = g_uri_get_host(uri.get());
            return host && *host;
        }
    }
    if (scheme_is(uri.get(), "tel")) return *g_uri_get_path(uri.get()) != '\0';
    if (scheme_is(uri.get(), "mailto")) {
        // A fragment is no part of a mail: mail programs differ on whether it ends the query.
        const char* path = g_uri_get_path(uri.get());
        return *path != '\0' && g_uri_get_fragment(uri.get()) == nullptr &&
               mail_addresses_allowed(path) && mail_fields_allowed(g_uri_get_query(uri.get()));
    }
    return false;
}

NewWindowAction classify_new_window(std::string_view url) {
    return is_external(url) ? NewWindowAction::OpenExternally : NewWindowAction::Refuse;
}

bool shell_open(const std::string& url) {
    auto log = log::logger("desktop::shell");
    if (!is_external(url)) {
        log->warn("shell open refused a URL that is not http, https, mailto or tel");
        return false;
    }
    GError* raw = nullptr;
    gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw);
    GErrorPtr error(raw);
    if (!ok) {
        // GIO's message may quote the URL, which is the caller's data: only its code is kept.
        log->error("shell open failed (GIO error {} {})",
                   error ? g_quark_to_string(error->domain) : "?", error ? error->code : 0);
        return false;
    }
    return true;
}

}  // namespace desktop
