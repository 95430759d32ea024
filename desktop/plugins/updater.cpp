/*
 * Finds a newer signed release at update endpoints and installs it over the running executable.
 * Updater's constructor parses the minisign public key and current version, fills the {{target}},
 * {{arch}} and {{current_version}} placeholders in each endpoint, and refuses any endpoint outside
 * the allowed transport. check asks the endpoints in turn for a JSON offer. download stores the
 * package in a fresh private folder owned by a DownloadedUpdate and verifies it; install reads and
 * verifies those bytes again before atomically renaming them over the executable. Transfers go
 * through libcurl with size caps, timeouts and a cancel flag.
 */
#include "desktop/updater.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "desktop/background.hpp"
#include "desktop/error.hpp"
#include "desktop/glib_ptr.hpp"
#include "desktop/plugins/curl_handle.hpp"

namespace desktop {

namespace fs = std::filesystem;

// --- versions and endpoints ------------------------------------------------------------------

namespace {

// True only for a nonempty run of ASCII digits.
bool is_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Nonempty, made only of ASCII letters, digits and '-'.
bool is_identifier(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return g_ascii_isalnum(c) || c == '-'; });
}

// Refuses leading zeros such as "01" but accepts "0". The test before each step checks v*10+d
// against UINT64_MAX without overflowing.
std::optional<std::uint64_t> numeric(std::string_view s) {
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        auto d = static_cast<std::uint64_t>(c - '0');
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Always returns at least one part, and empty parts are kept. For example, "1..2" split on '.'
// gives {"1","","2"}, and "" gives {""}.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto end = s.find(sep, start);
        // When end is npos, substr takes the rest of s.
        parts.push_back(s.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

// The build part after '+' is validated, then discarded. The pre-release is what lies between the
// first '-' and the '+'. For example, "1.2.3-rc.1+b5" gives 1, 2, 3 with pre {"rc","1"}.
std::optional<SemVer> parse_semver(std::string_view text) {
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto part : split(text.substr(plus + 1), '.'))
            if (!is_identifier(part)) return std::nullopt;
        text = text.substr(0, plus);
    }
    std::string_view pre;
    // The first '-' splits, so later hyphens belong to the pre-release: "1.0.0-a-b" has pre "a-b".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        pre = text.substr(dash + 1);
        if (pre.empty()) return std::nullopt;
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    SemVer v;
    auto major = numeric(core[0]), minor = numeric(core[1]), patch = numeric(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    if (!pre.empty()) {
        for (auto part : split(pre, '.')) {
            if (!is_identifier(part)) return std::nullopt;
            // A numeric identifier with a leading zero like "01" is refused, while "0a" passes as
            // alphanumeric.
            if (is_digits(part) && !numeric(part)) return std::nullopt;  // leading zero
            v.pre.emplace_back(part);
        }
    }
    return v;
}

// Returns -1, 0 or 1. The cores compare numerically, then the pre-release identifiers pairwise. If
// all shared identifiers tie, the longer list wins: 1.0.0-a < 1.0.0-a.1 < 1.0.0.
int compare_semver(const SemVer& a, const SemVer& b) {
    auto cmp = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
    if (int c = cmp(a.major, b.major)) return c;
    if (int c = cmp(a.minor, b.minor)) return c;
    if (int c = cmp(a.patch, b.patch)) return c;
    // A release comes after every pre-release of the same version.
    if (a.pre.empty() || b.pre.empty()) {
        if (a.pre.empty() && b.pre.empty()) return 0;
        return a.pre.empty() ? 1 : -1;
    }
    for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
        const auto& x = a.pre[i];
        const auto& y = b.pre[i];
        bool nx = is_digits(x), ny = is_digits(y);
        if (nx && ny) {
            // For identifiers from parse_semver, numeric cannot fail here, because it already
            // refused any that would.
            if (int c = cmp(*numeric(x), *numeric(y))) return c;
        } else if (nx != ny) {
            return nx ? -1 : 1;  // numeric identifiers come first
        } else if (int c = x.compare(y)) {
            return c < 0 ? -1 : 1;
        }
    }
    return cmp(a.pre.size(), b.pre.size());
}

namespace {

// The value of the one field "<name>:<value>" of a trusted comment's tab-separated fields.
std::optional<std::string> signed_field(std::string_view trusted_comment, std::string_view name) {
    // A field matches only when the name is directly followed by ':', so "versions:1" does not
    // count as version. Without a match the result is nullopt, and a second match also gives
    // nullopt.
    std::optional<std::string> found;
    for (auto field : split(trusted_comment, '\t')) {
        if (!field.starts_with(name) || field.substr(name.size(), 1) != ":") continue;
        if (found) return std::nullopt;  // named twice: neither counts
        found = std::string(field.substr(name.size() + 1));
    }
    return found;
}

}  // namespace

std::optional<std::string> signed_version(std::string_view trusted_comment) {
    return signed_field(trusted_comment, "version");
}

std::optional<std::string> signed_target(std::string_view trusted_comment) {
    return signed_field(trusted_comment, "target");
}

// Set by the build from the system and processor it compiles for.
std::string_view build_system() {
    return DESKTOP_BUILD_SYSTEM;
}

std::string_view build_arch() {
    return DESKTOP_BUILD_ARCH;
}

// For example, system "linux" and arch "x86_64" give "linux-x86_64".
std::string package_target(std::string_view system, std::string_view arch) {
    return std::string(system) + "-" + std::string(arch);
}

// Each placeholder may appear literally or percent-encoded in either letter case, such as
// "%7B%7Btarget%7D%7D". Every occurrence is replaced by the value escaped with
// g_uri_escape_string, with no reserved characters left unescaped.
std::string fill_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                          std::string_view current_version) {
    const std::pair<std::string_view, std::string_view> values[] = {
        {"target", target}, {"arch", arch}, {"current_version", current_version}};
    std::string out(endpoint);
    for (const auto& [name, value] : values) {
        GCharPtr escaped(g_uri_escape_string(std::string(value).c_str(), nullptr, FALSE));
        std::string plain = "{{" + std::string(name) + "}}";
        std::string encoded = "%7b%7b" + std::string(name) + "%7d%7d";
        for (std::size_t i = 0; i < out.size();) {
            std::string_view rest(out.data() + i, out.size() - i);
            std::size_t length = 0;
            if (rest.starts_with(plain)) {
                length = plain.size();
            } else if (rest.size() >= encoded.size() &&
                       g_ascii_strncasecmp(rest.data(), encoded.c_str(), encoded.size()) == 0) {
                length = encoded.size();
            }
            if (length == 0) {
                ++i;
                continue;
            }
            out.replace(i, length, escaped.get());
            // Skipping past the inserted text keeps this name's pass from matching inside the
            // value it just wrote.
            i += std::strlen(escaped.get());
        }
    }
    return out;
}

// --- transfers ----------------------------------------------------------------------------------

namespace {

// Refuses any URL containing a space, control or non-ASCII byte before parsing. It then requires a
// nonempty host, no userinfo, and https, or http when insecure is set.
bool transport_allowed(std::string_view url, bool insecure) {
    std::string copy(url);
    for (unsigned char c : copy)
        if (c <= 0x20 || c >= 0x7f) return false;
    // G_URI_FLAGS_ENCODED keeps the parts percent-encoded as given.
    GUri* uri = g_uri_parse(copy.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return false;
    std::string scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    bool ok = host && *host && g_uri_get_userinfo(uri) == nullptr &&
              (scheme == "https" || (insecure && scheme == "http"));
    g_uri_unref(uri);
    return ok;
}

// State of one transfer shared between get and the libcurl callbacks: the bytes counted against
// cap, and whether the cap was passed.
struct Transfer {
    std::function<bool(const char*, std::size_t)> sink;  // false: stop
    std::uint64_t received = 0;
    std::uint64_t cap = 0;
    bool over_cap = false;
    const std::atomic<bool>* cancel = nullptr;
};

// libcurl write callback. Returning anything but n makes curl abort the transfer. Counting happens
// before the sink, so a chunk that crosses the cap is not written at all.
size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    t->received += n;
    if (t->received > t->cap) {
        t->over_cap = true;
        return 0;
    }
    return t->sink(data, n) ? n : 0;
}

// Returning nonzero aborts the transfer. Because curl polls this as it reports progress, a cancel
// takes effect at the next callback.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->cancel && t->cancel->load() ? 1 : 0;
}

// One GET, redirects followed within the allowed transport; answers the final status.
long get(const std::string& url, Transfer& t, const UpdaterOptions& o, long timeout_ms,
         const char* accept) {
    curl::Easy easy = curl::make_easy();
    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // Redirects may not leave the allowed schemes. The starting URL itself is checked by
    // transport_allowed before get is reached.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR,
                     o.allow_insecure_transport ? "http,https" : "https");
    if (!o.ca_certificates.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, o.ca_certificates.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, o.connect_timeout_ms);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
    // Lets curl refuse early when the server announces a length over the cap. on_data still
    // enforces the cap for answers without a length.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.cap));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl::List headers;
    curl::append(headers, accept);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    CURLcode code = curl_easy_perform(c);
    // Cancellation is checked first, so an abort caused by the progress callback reports
    // "cancelled" instead of curl's error text.
    if (t.cancel && t.cancel->load()) throw UpdateError("cancelled");
    if (t.over_cap || code == CURLE_FILESIZE_EXCEEDED)
        throw UpdateError("the answer is larger than allowed");
    if (code != CURLE_OK) throw UpdateError(curl_easy_strerror(code));
    long status = 0;
    // After redirects, this is the status of the last response.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// A second descriptor owner that can be neither copied nor moved. release hands the descriptor
// over for an explicit, checked close.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// Retries on EINTR and continues after partial writes; any other write error returns false.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A fresh folder only this user can enter.
fs::path make_private_folder(const fs::path& parent) {
    std::error_code ec;
    // The error is ignored here; mkdtemp below fails if the parent is still missing.
    fs::create_directories(parent, ec);
    std::string tmpl = (parent / "update-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw UpdateError("no private download folder could be made");
    return tmpl;  // mkdtemp makes it 0700
}

void fetch(const std::string& url, const fs::path& file, const UpdaterOptions& o,
           const std::atomic<bool>* cancel) {
    // O_EXCL with O_NOFOLLOW refuses any existing file or link at the path.
    Fd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.fd < 0) throw UpdateError("the package could not be stored");
    Transfer t;
    t.cap = o.max_package_bytes;
    t.cancel = cancel;
    t.sink = [&](const char* data, std::size_t n) {
        return write_all(out.fd, reinterpret_cast<const std::uint8_t*>(data), n);
    };
    // Redirects were already followed, so any final status but 200 is a failure.
    long status = get(url, t, o, o.download_timeout_ms, "Accept: application/octet-stream");
    if (status != 200)
        throw UpdateError("the package download answered status " + std::to_string(status));
    // The close result is checked because a deferred write error can surface there. After release,
    // out no longer owns the descriptor, so it is not closed twice.
    if (::close(out.release()) != 0) throw UpdateError("the package could not be stored");
}

// The stored package's bytes: what is verified is what is installed.
std::vector<std::uint8_t> read_package(const fs::path& file, const UpdaterOptions& o) {
    // The size comes from fstat on the same descriptor that is read. Anything that is not a
    // regular file, or is over max_package_bytes, is refused before allocating.
    Fd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > o.max_package_bytes)
        throw UpdateError("the package could not be read back");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(in.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 before the expected size means the file shrank, which counts as a failure.
        if (n <= 0) throw UpdateError("the package could not be read back");
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

// Parse errors become UpdateError, the error type of the other package failures.
minisign::Signature package_signature(const UpdateOffer& offer) {
    try {
        return minisign::parse_signature(offer.signature);
    } catch (const Error&) {
        throw UpdateError("the package's signature is not a minisign signature");
    }
}

// The signature is checked first, so the trusted comment read below is the one the key vouches
// for.
void verify_package(const minisign::PublicKey& key, const minisign::Signature& signature,
                    const std::vector<std::uint8_t>& bytes, const std::string& offered,
                    const SemVer& current, const std::string& target) {
    switch (minisign::verify(key, signature, bytes)) {
        case minisign::Verdict::Valid:
            break;
        case minisign::Verdict::OtherKey:
            throw UpdateError("the package was signed with another key");
        case minisign::Verdict::BadSignature:
            throw UpdateError("the package's signature does not match it");
        case minisign::Verdict::BadTrustedComment:
            throw UpdateError("the signature's trusted comment was changed");
    }
    // The version is the signed one, not the endpoint's word: an old package offered as new is
    // refused here.
    auto signed_text = signed_version(signature.trusted_comment);
    if (!signed_text) throw UpdateError("the package's signature names no version");
    auto version = parse_semver(*signed_text);
    // The signed text must equal the offered string exactly. For example, a package signed
    // "1.2.0+b1" but offered as "1.2.0" is refused, even though the two compare equal.
    if (!version || *signed_text != offered)
        throw UpdateError("the package is signed as another version than the one offered");
    if (compare_semver(*version, current) <= 0)
        throw UpdateError("the package's signed version is not newer than the running one");
    // A package built for another system or processor would not run here once installed.
    auto signed_for = signed_target(signature.trusted_comment);
    if (!signed_for) throw UpdateError("the package's signature names no target");
    // target is the system and arch joined with '-', as package_target builds it.
    if (*signed_for != target) throw UpdateError("the package is signed for another target");
}

// Writes `bytes` beside `target` with its permissions, syncs, renames it over `target` and
// syncs the folder: a crash leaves either the old or the new file, never a mix.
void replace_atomically(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
    fs::path folder = target.parent_path();
    mode_t mode = 0755;
    struct stat st {};
    // Keeps the old file's permission bits, or 0755 when there is no file yet.
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    // A hidden temporary name in the same folder keeps the rename within one file system.
    std::string tmpl = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
    Fd out(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (out.fd < 0) throw UpdateError("no file can be written beside the executable");
    bool ok = ::fchmod(out.fd, mode) == 0 && write_all(out.fd, bytes.data(), bytes.size()) &&
              ::fsync(out.fd) == 0;
    // The close runs even when an earlier step failed; its result only matters when the rest
    // succeeded.
    ok = ::close(out.release()) == 0 && ok;
    if (!ok || ::rename(tmpl.c_str(), target.c_str()) != 0) {
        ::unlink(tmpl.c_str());
        throw UpdateError("the executable could not be replaced");
    }
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Syncing the folder makes the rename itself durable. Failing to open the folder is ignored.
    if (dir.fd >= 0) ::fsync(dir.fd);
}

}  // namespace

// --- the updater -------------------------------------------------------------------------------

Updater::Updater(UpdaterOptions options) : options_(std::move(options)) {
    // Errors from parsing the key propagate out of the constructor.
    key_ = minisign::parse_public_key(options_.public_key);
    auto current = parse_semver(options_.current_version);
    if (!current) throw Error("the current version is not a semantic version");
    current_ = *current;
    // Empty target and arch default to the build's own system and processor.
    if (options_.target.empty()) options_.target = build_system();
    if (options_.arch.empty()) options_.arch = build_arch();
    if (options_.executable.empty()) {
        std::error_code ec;
        // Reads the path of the file the running process was started from.
        options_.executable = fs::read_symlink("/proc/self/exe", ec);
        if (ec) throw Error("the running program's file is not known");
    }
    if (options_.endpoints.empty()) throw Error("the updater has no endpoint");
    for (auto& endpoint : options_.endpoints) {
        // Placeholders are filled once here, so every later call uses the finished URLs.
        endpoint =
            fill_endpoint(endpoint, options_.target, options_.arch, options_.current_version);
        if (!transport_allowed(endpoint, options_.allow_insecure_transport))
            throw Error(options_.allow_insecure_transport
                            ? "an update endpoint is not an http or https URL"
                            : "an update endpoint is not an https URL");
    }
    curl::init_once();
}

// Tries the endpoints in order. An endpoint that cannot be reached, or answers a status other than
// 200 or 204, is skipped, and the last such failure is thrown if none answers. Status 204, or an
// offer not newer than the current version, returns nullopt without asking further endpoints. A
// 200 with an invalid body throws at once.
std::optional<UpdateOffer> Updater::check(const std::atomic<bool>* cancel) const {
    std::string failure = "no update endpoint answered";
    for (const auto& endpoint : options_.endpoints) {
        std::string answer;
        Transfer t;
        t.cap = options_.max_answer_bytes;
        t.cancel = cancel;
        t.sink = [&](const char* data, std::size_t n) {
            answer.append(data, n);
            return true;
        };
        long status = 0;
        try {
            status =
                get(endpoint, t, options_, options_.check_timeout_ms, "Accept: application/json");
        } catch (const UpdateError& e) {
            // A cancel ends the whole check instead of moving on to the next endpoint.
            if (cancel && cancel->load()) throw;
            failure = std::string("the update endpoint could not be reached: ") + e.what();
            continue;
        }
        if (status == 204) return std::nullopt;
        if (status != 200) {
            failure = "the update endpoint answered status " + std::to_string(status);
            continue;
        }
        // With exceptions off, bad JSON parses to a discarded value, which fails is_object.
        auto json = nlohmann::json::parse(answer, nullptr, false);
        if (!json.is_object()) throw UpdateError("the update endpoint's answer is not JSON");
        // Required fields must be strings. Optional ones may be absent or null, which gives "",
        // but any other type throws.
        auto text = [&](const char* name, bool required) -> std::string {
            auto it = json.find(name);
            if (it != json.end() && it->is_string()) return *it;
            if (required || (it != json.end() && !it->is_null()))
                throw UpdateError(std::string("the update endpoint's answer has no valid `") +
                                  name + "`");
            return {};
        };
        UpdateOffer offer;
        offer.version = text("version", true);
        offer.url = text("url", true);
        offer.signature = text("signature", true);
        offer.notes = text("notes", false);
        offer.pub_date = text("pub_date", false);
        offer.current_version = options_.current_version;
        auto version = parse_semver(offer.version);
        if (!version) throw UpdateError("the offered version is not a semantic version");
        // An offer that is not newer counts the same as no update.
        if (compare_semver(*version, current_) <= 0) return std::nullopt;
        return offer;
    }
    throw UpdateError(failure);
}

// The package always lives at <folder>/package.
DownloadedUpdate::DownloadedUpdate(UpdateOffer offer, fs::path folder)
    : offer_(std::move(offer)), folder_(std::move(folder)), file_(folder_ / "package") {}

// Removes the whole folder and everything in it, ignoring errors.
DownloadedUpdate::~DownloadedUpdate() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

std::unique_ptr<DownloadedUpdate> Updater::download(const UpdateOffer& offer,
                                                    const std::atomic<bool>* cancel) const {
    // The URL and signature are checked before anything is written to disk.
    if (!transport_allowed(offer.url, options_.allow_insecure_transport))
        throw UpdateError(options_.allow_insecure_transport
                              ? "the package address is not an http or https URL"
                              : "the package address is not an https URL");
    minisign::Signature signature = package_signature(offer);
    fs::path parent =
        options_.download_dir.empty() ? fs::path(g_get_tmp_dir()) : options_.download_dir;
    // Owns the folder from here on: a failure below removes it.
    std::unique_ptr<DownloadedUpdate> package(
        new DownloadedUpdate(offer, make_private_folder(parent)));
    // If the fetch or the verification throws, package's destructor removes the folder.
    fetch(offer.url, package->file(), options_, cancel);
    verify_package(key_, signature, read_package(package->file(), options_), offer.version,
                   current_, package_target(options_.target, options_.arch));
    return package;
}

// Verification is repeated on freshly read bytes, since the stored file could have changed after
// download. Those same bytes are the ones written, so what was checked is what is installed.
void Updater::install(const DownloadedUpdate& package) const {
    auto bytes = read_package(package.file(), options_);
    verify_package(key_, package_signature(package.offer()), bytes, package.offer().version,
                   current_, package_target(options_.target, options_.arch));
    replace_atomically(options_.executable, bytes);
}

void Updater::install(const UpdateOffer& offer, const std::atomic<bool>* cancel) const {
    // The temporary DownloadedUpdate is destroyed at the end of this statement, which removes its
    // folder after installation.
    install(*download(offer, cancel));
}

}  // namespace desktop
