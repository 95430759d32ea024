// Self-update: asks the application's update endpoint whether a newer version exists, downloads
// its package (the new executable) into a private folder, verifies the package's minisign
// signature against the application's public key, and only then replaces the executable
// atomically (written beside it, synced, renamed over it). Download and installation may be
// two steps; the package waits in its private folder in between and is verified again before it
// is installed. The application restarts through `process:restart`. Only a strictly newer
// version (semantic-version order) is offered.
//
// The endpoint answers 204 when there is no update, else 200 with JSON
// {"version", "notes"?, "pub_date"?, "url", "signature"}: `signature` is the minisign signature
// file's text in base64 (the text itself is taken too).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app.hpp"
#include "desktop/minisign.hpp"

namespace desktop {

// --- versions and endpoints ------------------------------------------------------------------

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;  // pre-release identifiers; build metadata is dropped
};

// A semantic version 2.0 text ("3.3.13", "1.0.0-rc.1+build.5"); nothing for anything else.
std::optional<SemVer> parse_semver(std::string_view text);

// Semantic-version precedence: negative, zero or positive as `a` comes before, with or after
// `b`.
int compare_semver(const SemVer& a, const SemVer& b);

// The version a package's signature carries: the field "version:<version>" of its trusted
// comment (fields are separated by tabs, as in
// "timestamp:…\tfile:…\tversion:1.2.3\ttarget:linux-x86_64", which `desktop-sign sign --version`
// writes). Nothing when no field, or more than one, names it.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// The target a package's signature binds it to: the field "target:<system>-<arch>" of its
// trusted comment, read as the version is. Nothing when no field, or more than one, names it.
std::optional<std::string> signed_target(std::string_view trusted_comment);

// The system and the processor architecture this program was built for ("linux", "x86_64"):
// the updater's `{{target}}` and `{{arch}}` unless set otherwise, and what `desktop-sign` signs
// packages for.
std::string_view build_system();
std::string_view build_arch();

// A target as a package's signature names it: "<system>-<arch>", e.g. "linux-x86_64".
std::string package_target(std::string_view system, std::string_view arch);

// The endpoint with {{target}}, {{arch}} and {{current_version}} replaced by the values,
// percent-encoded; the placeholders are found written plain or percent-encoded
// ("%7B%7Btarget%7D%7D", either case).
std::string fill_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                          std::string_view current_version);

// --- the updater -------------------------------------------------------------------------------

struct UpdaterOptions {
    std::vector<std::string> endpoints;  // tried in order until one answers
    std::string public_key;              // minisign public key: its text or that text in base64
    std::string current_version;         // empty: the application's version
    // The system and architecture of the endpoint's placeholders (empty: the build's); a package
    // is installed only when its signature names package_target(target, arch).
    std::string target;
    std::string arch;
    std::filesystem::path executable;       // the file replaced; empty: the running program's
    std::filesystem::path download_dir;     // parent of the private folder; empty: the temp folder
    bool allow_insecure_transport = false;  // plain http for endpoints and packages
    // The certificate authorities (a PEM file) that https answers are checked against; empty:
    // the system's. For an update service under a private authority.
    std::filesystem::path ca_certificates;
    std::uint64_t max_package_bytes = 512ull << 20;
    std::uint64_t max_answer_bytes = 1ull << 20;
    long connect_timeout_ms = 10'000;
    long check_timeout_ms = 30'000;
    long download_timeout_ms = 600'000;
};

struct UpdateOffer {
    std::string version;
    std::string current_version;
    std::string notes;
    std::string pub_date;
    std::string url;
    std::string signature;
};

// Why an update could not be checked for or installed; the message names no URL or header.
class UpdateError : public std::runtime_error {
  public:
    explicit UpdateError(const std::string& message) : std::runtime_error(message) {}
};

// A package downloaded and verified, waiting in a private folder (0700) of its own, which goes
// with this object.
class DownloadedUpdate {
  public:
    ~DownloadedUpdate();
    DownloadedUpdate(const DownloadedUpdate&) = delete;
    DownloadedUpdate& operator=(const DownloadedUpdate&) = delete;

    const UpdateOffer& offer() const { return offer_; }
    const std::filesystem::path& file() const { return file_; }

  private:
    friend class Updater;
    DownloadedUpdate(UpdateOffer offer, std::filesystem::path folder);
    UpdateOffer offer_;
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

class Updater {
  public:
    // Throws desktop::Error for a public key that is not a minisign key, no endpoint, an
    // endpoint that is not an http(s) URL (plain http only when allowed), or a current version
    // that is not a semantic version.
    explicit Updater(UpdaterOptions options);

    // The offer of the first endpoint that answers, when it is strictly newer than the current
    // version; nothing for 204 or an offer that is not newer. Throws UpdateError.
    std::optional<UpdateOffer> check(const std::atomic<bool>* cancel = nullptr) const;

    // Downloads `offer`'s package into a new private folder under the download folder and
    // verifies its signature. Throws UpdateError; nothing is kept then.
    std::unique_ptr<DownloadedUpdate> download(const UpdateOffer& offer,
                                               const std::atomic<bool>* cancel = nullptr) const;

    // Verifies the downloaded package again, so that the bytes installed are bytes verified,
    // and replaces the executable with it. Throws UpdateError; the executable is unchanged then.
    void install(const DownloadedUpdate& package) const;

    // `download` and `install` in one step; the private folder is removed in every case.
    void install(const UpdateOffer& offer, const std::atomic<bool>* cancel = nullptr) const;

    const UpdaterOptions& options() const { return options_; }

  private:
    UpdaterOptions options_;
    minisign::PublicKey key_;
    SemVer current_;
};

namespace plugins {

// Self-update from `options.endpoints`, verified against `options.public_key`. While the
// application is built an empty current version becomes the application's, and the options are
// checked (desktop::Error).
Plugin updater(UpdaterOptions options);

}  // namespace plugins

}  // namespace desktop
