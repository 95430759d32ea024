/*
 * Tests the desktop updater: parsing and ordering semantic versions, filling endpoint templates,
 * and the check, download and install path against a local HTTP service, with a TLS front where
 * https is required. The UpdaterTest fixture makes a temporary folder holding an old "executable"
 * and a download folder, signs a package with a fresh minisign key pair, and answers each request
 * from its own fields. So a test changes offer_, package_, update_status_, moved_ or the options
 * before calling the updater. Refusals are judged by the executable's unchanged content and by
 * leftovers() listing only bin/app. The signed trusted comment carries the version and target
 * fields the install checks compare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "desktop/error.hpp"
#include "desktop/minisign.hpp"
#include "desktop/updater.hpp"
#include "http_server.hpp"
#include "tls_front.hpp"

namespace {

namespace fs = std::filesystem;
namespace ms = desktop::minisign;
using desktop_test::Answer;
using desktop_test::HttpServer;
using desktop_test::SeenRequest;
using nlohmann::json;

// --- versions ----------------------------------------------------------------------------------

TEST(SemVer, ReadsOnlySemanticVersions) {
    // The good set takes in prerelease and build parts and a major at the largest accepted value;
    // the bad set covers missing or extra parts, leading zeros, empty identifiers, a leading v or
    // space, non-ASCII and a major one past the largest.
    for (const char* good : {"3.3.13", "0.0.0", "1.0.0-rc.1", "1.0.0-alpha-1.x", "1.0.0+build.007",
                             "1.0.0-0.3.7+exp.sha.5114f85", "18446744073709551615.0.0"}) {
        EXPECT_TRUE(desktop::parse_semver(good)) << good;
    }
    for (const char* bad : {"", "3.3", "3.3.13.1", "v3.3.13", "03.3.13", "3.3.013", "3.3.x",
                            "1.0.0-", "1.0.0-01", "1.0.0-a..b", "1.0.0+", "1.0.0+a+b", " 1.0.0",
                            "1.0.0-é", "18446744073709551616.0.0", "-1.0.0"}) {
        EXPECT_FALSE(desktop::parse_semver(bad)) << bad;
    }
}

// sign is the expected sign of compare_semver(a, b): 1, 0 or -1.
struct Order {
    const char* a;
    const char* b;
    int sign;
};

class SemVerOrder : public testing::TestWithParam<Order> {};

TEST_P(SemVerOrder, FollowsSemanticVersionPrecedence) {
    auto a = desktop::parse_semver(GetParam().a);
    auto b = desktop::parse_semver(GetParam().b);
    ASSERT_TRUE(a && b);
    int c = desktop::compare_semver(*a, *b);
    // (c > 0) - (c < 0) reduces any result to -1, 0 or 1, so only the sign is tested; c = 7 gives
    // 1 - 0 = 1, and swapping the arguments must give the opposite sign.
    EXPECT_EQ((c > 0) - (c < 0), GetParam().sign) << GetParam().a << " vs " << GetParam().b;
    int r = desktop::compare_semver(*b, *a);
    EXPECT_EQ((r > 0) - (r < 0), -GetParam().sign);
}

// Build metadata is ignored (+b2 equals +b1), a prerelease ranks below its release, numeric
// identifiers compare as numbers (beta.2 below beta.11), a numeric identifier ranks below an
// alphanumeric one, and a shorter prefix ranks lower.
INSTANTIATE_TEST_SUITE_P(
    Cases, SemVerOrder,
    testing::Values(Order{"3.3.14", "3.3.13", 1}, Order{"3.3.13", "3.3.13", 0},
                    Order{"3.10.0", "3.9.9", 1},  // numbers, not texts
                    Order{"4.0.0", "3.99.99", 1}, Order{"3.3.13+b2", "3.3.13+b1", 0},
                    Order{"3.3.14-rc.1", "3.3.13", 1}, Order{"3.3.13-rc.1", "3.3.13", -1},
                    Order{"1.0.0-alpha", "1.0.0-alpha.1", -1},
                    Order{"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
                    Order{"1.0.0-beta.2", "1.0.0-beta.11", -1},
                    Order{"1.0.0-beta.11", "1.0.0-rc.1", -1}, Order{"1.0.0-rc.1", "1.0.0", -1}));

// --- endpoint ----------------------------------------------------------------------------------

TEST(Endpoint, FillsPlainAndEncodedPlaceholders) {
    EXPECT_EQ(desktop::fill_endpoint(
                  "https://api.example.com/updates/App/{{target}}/{{arch}}/{{current_version}}",
                  "linux", "x86_64", "3.3.13"),
              "https://api.example.com/updates/App/linux/x86_64/3.3.13");
    // Percent-encoded braces, in upper or lower case hex, are placeholders too, and one
    // placeholder may be filled more than once.
    EXPECT_EQ(desktop::fill_endpoint("https://h/u/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d?v="
                                     "%7B%7Bcurrent_version%7D%7D&again={{target}}",
                                     "linux", "aarch64", "1.0.0"),
              "https://h/u/linux/aarch64?v=1.0.0&again=linux");
    // Values are percent-encoded: they cannot add path segments or query members.
    EXPECT_EQ(desktop::fill_endpoint("https://h/{{target}}/{{current_version}}", "a/b?c", "x",
                                     "1.0.0+build"),
              "https://h/a%2Fb%3Fc/1.0.0%2Bbuild");
    // Unknown names and an unclosed placeholder are left as written.
    EXPECT_EQ(desktop::fill_endpoint("https://h/{{unknown}}/{{target", "linux", "x", "1"),
              "https://h/{{unknown}}/{{target");
}

TEST(Endpoint, TheBuildsTargetIsTheSystemAndProcessorItRunsOn) {
    struct utsname u {};
    ASSERT_EQ(::uname(&u), 0);
    EXPECT_EQ(desktop::build_system(), "linux");
    // The architecture comes from the running machine as uname reports it.
    EXPECT_EQ(desktop::build_arch(), u.machine);
    // A package target joins system and processor with a hyphen, the form of the target fields in
    // the signed comments below.
    EXPECT_EQ(desktop::package_target("linux", "x86_64"), "linux-x86_64");
}

// --- check and install -------------------------------------------------------------------------

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file as bytes; a missing file yields an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

// An update service on 127.0.0.1 and an installed "executable" in a temporary folder.
class UpdaterTest : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/desktop-updater-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
        fs::create_directories(tmp_ / "bin");
        fs::create_directories(tmp_ / "downloads");
        exe_ = tmp_ / "bin" / "app";
        std::ofstream(exe_) << "old program";
        ::chmod(exe_.c_str(), 0750);
        // The package is well over 1000 bytes, so the 1000-byte limit in the package_too_large
        // case cuts it off.
        package_ = std::string(70000, 'n') + "new program";
        // The signature's trusted comment names version 1.0.1 and target linux-x86_64, matching
        // the offer and options(), so an unchanged fixture installs; each refusal case breaks one
        // of these.
        offer_ = {{"version", "1.0.1"},
                  {"notes", "Fixes"},
                  {"url", server_.origin() + "/packages/app-1.0.1"},
                  {"signature", ms::base64(ms::sign(keys_.secret_key, bytes_of(package_),
                                                    "timestamp:1\tfile:app-1.0.1\tversion:1.0.1\t"
                                                    "target:linux-x86_64"))}};
    }
    void TearDown() override { fs::remove_all(tmp_); }

    desktop::UpdaterOptions options() const {
        desktop::UpdaterOptions o;
        // With the options below this template fills to /updates/linux/x86_64/1.0.0, which the
        // first check asserts.
        o.endpoints = {server_.origin() + "/updates/{{target}}/{{arch}}/{{current_version}}"};
        o.public_key = ms::base64(ms::public_key_text(keys_.public_key));
        o.current_version = "1.0.0";
        o.target = "linux";
        o.arch = "x86_64";
        o.executable = exe_;
        o.download_dir = tmp_ / "downloads";
        o.allow_insecure_transport = true;  // the test service is plain http on loopback
        return o;
    }

    Answer answer(const SeenRequest& r) {
        // moved_ is checked first, so any target, updates or packages, can be redirected.
        if (auto to = moved_.find(r.target); to != moved_.end())
            return {302, "Found", {{"Location", to->second}}, "", false};
        if (r.target.starts_with("/updates/")) {
            // Any status other than 200 comes with an empty body.
            if (update_status_ != 200) return {update_status_, "X", {}, "", false};
            return {200, "OK", {{"Content-Type", "application/json"}}, offer_.dump(), false};
        }
        if (r.target == "/packages/app-1.0.1") return {200, "OK", {}, package_, false};
        return {404, "Not Found", {}, "", false};
    }

    // Names in the executable's folder and in the download folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& dir : {tmp_ / "bin", tmp_ / "downloads"})
            for (const auto& e : fs::directory_iterator(dir))
                names.push_back(e.path().lexically_relative(tmp_).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path tmp_, exe_;
    ms::KeyPair keys_ = ms::generate_key_pair();
    std::string package_;
    json offer_;
    int update_status_ = 200;
    std::map<std::string, std::string> moved_;  // target → where a 302 sends it
    // Declared after the fields answer() reads, so it is built after them and destroyed before
    // them; SetUp can already use its origin.
    HttpServer server_{[this](const SeenRequest& r) { return answer(r); }};
};

TEST_F(UpdaterTest, OffersOnlyAStrictlyNewerVersion) {
    desktop::Updater updater(options());
    auto offer = updater.check();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->version, "1.0.1");
    EXPECT_EQ(offer->current_version, "1.0.0");
    EXPECT_EQ(offer->notes, "Fixes");
    EXPECT_EQ(server_.requests().at(0).target, "/updates/linux/x86_64/1.0.0");

    // Equal, older, equal with other build metadata, and a prerelease of the running version are
    // all not newer.
    for (const char* version : {"1.0.0", "0.9.9", "1.0.0+other", "1.0.0-rc.1"}) {
        offer_["version"] = version;
        EXPECT_FALSE(updater.check()) << version;
    }
    offer_["version"] = "1.0.1-rc.1";
    // 1.0.1-rc.1 ranks above 1.0.0, so it is offered.
    EXPECT_TRUE(updater.check());

    update_status_ = 204;
    // A 204 answer means no update rather than a failure.
    EXPECT_FALSE(updater.check());
}

TEST_F(UpdaterTest, AnAnswerItCannotReadIsAFailureAndTheNextEndpointIsTried) {
    desktop::Updater updater(options());
    offer_["version"] = "one";
    EXPECT_THROW(updater.check(), desktop::UpdateError);
    // check needs a url and a signature besides the version.
    offer_ = {{"version", "2.0.0"}};
    EXPECT_THROW(updater.check(), desktop::UpdateError);  // no url, no signature

    update_status_ = 500;
    EXPECT_THROW(updater.check(), desktop::UpdateError);

    update_status_ = 200;
    // check only needs the url and signature to be present; "u" and "s" are read and not yet
    // checked.
    offer_ = {{"version", "2.0.0"}, {"url", "u"}, {"signature", "s"}};
    auto o = options();
    // Port 1 on loopback is not listened on, so the first endpoint fails and the second answers.
    o.endpoints.insert(o.endpoints.begin(), "http://127.0.0.1:1/unreachable");
    auto offer = desktop::Updater(o).check();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->version, "2.0.0");
}

TEST_F(UpdaterTest, RefusesSettingsItCannotTrust) {
    auto o = options();
    o.allow_insecure_transport = false;  // the endpoint is plain http
    EXPECT_THROW(desktop::Updater{o}, desktop::Error);
    o = options();
    o.public_key = "not a key";
    EXPECT_THROW(desktop::Updater{o}, desktop::Error);
    o = options();
    o.current_version = "3.3";
    EXPECT_THROW(desktop::Updater{o}, desktop::Error);
    o = options();
    o.endpoints.clear();
    EXPECT_THROW(desktop::Updater{o}, desktop::Error);
}

TEST_F(UpdaterTest, InstallReplacesTheExecutableWithTheVerifiedPackage) {
    desktop::Updater updater(options());
    auto offer = updater.check();
    ASSERT_TRUE(offer);
    updater.install(*offer);
    EXPECT_EQ(read_all(exe_), package_);
    struct stat st {};
    ASSERT_EQ(::stat(exe_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);  // the installed program keeps its permissions
    // Nothing is left in either folder after install.
    EXPECT_EQ(leftovers(), std::vector<std::string>{"bin/app"});

    // The plain variant verifies too.
    package_ = "legacy program";
    offer->signature = ms::sign(keys_.secret_key, bytes_of(package_),
                                "timestamp:1\tversion:1.0.1\ttarget:linux-x86_64", false);
    updater.install(*offer);
    EXPECT_EQ(read_all(exe_), "legacy program");
}

TEST_F(UpdaterTest, DownloadAndInstallAreTwoSteps) {
    desktop::Updater updater(options());
    auto offer = updater.check();
    ASSERT_TRUE(offer);
    auto package = updater.download(*offer);
    ASSERT_TRUE(package);
    EXPECT_EQ(package->offer().version, "1.0.1");
    // Downloaded and verified, nothing installed yet: the package waits in a private folder.
    EXPECT_EQ(read_all(exe_), "old program");
    EXPECT_EQ(read_all(package->file()), package_);
    // The package sits in its own subfolder of the download folder, kept to mode 0700.
    fs::path folder = package->file().parent_path();
    EXPECT_EQ(folder.parent_path(), tmp_ / "downloads");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    updater.install(*package);
    EXPECT_EQ(read_all(exe_), package_);
    package.reset();
    EXPECT_EQ(leftovers(), std::vector<std::string>{"bin/app"});
}

TEST_F(UpdaterTest, APackageChangedAfterItsDownloadIsNotInstalled) {
    desktop::Updater updater(options());
    auto offer = updater.check();
    ASSERT_TRUE(offer);
    auto package = updater.download(*offer);
    // Overwriting the file after download makes install verify again and refuse.
    std::ofstream(package->file(), std::ios::binary | std::ios::trunc) << "evil program";
    EXPECT_THROW(updater.install(*package), desktop::UpdateError);
    EXPECT_EQ(read_all(exe_), "old program");
    package.reset();
    EXPECT_EQ(leftovers(), std::vector<std::string>{"bin/app"});
}

struct InstallCase {
    const char* name;
    std::function<void(json& offer, std::string& package, desktop::UpdaterOptions& o,
                       const ms::KeyPair& keys)>
        change;
    // Cases marked false are refused before any package request is made.
    bool downloads;  // the package was asked for before the refusal
};

class InstallRefusal : public UpdaterTest, public testing::WithParamInterface<InstallCase> {};

TEST_P(InstallRefusal, LeavesTheExecutableAndNothingBehind) {
    auto o = options();
    // change runs before the Updater is built, so changes to options take effect; check still
    // succeeds in every case, the refusal comes at install or download.
    GetParam().change(offer_, package_, o, keys_);
    desktop::Updater updater(o);
    auto offer = updater.check();
    ASSERT_TRUE(offer);
    EXPECT_THROW(updater.install(*offer), desktop::UpdateError);
    EXPECT_EQ(read_all(exe_), "old program");
    EXPECT_EQ(leftovers(), std::vector<std::string>{"bin/app"});
    bool fetched = false;
    for (const auto& r : server_.requests())
        if (r.target.starts_with("/packages/")) fetched = true;
    EXPECT_EQ(fetched, GetParam().downloads);
}

// The separate download refuses the same packages, before anything could install them.
TEST_P(InstallRefusal, RefusedAtDownloadWithNothingKept) {
    auto o = options();
    GetParam().change(offer_, package_, o, keys_);
    desktop::Updater updater(o);
    auto offer = updater.check();
    ASSERT_TRUE(offer);
    EXPECT_THROW(updater.download(*offer), desktop::UpdateError);
    EXPECT_EQ(read_all(exe_), "old program");
    EXPECT_EQ(leftovers(), std::vector<std::string>{"bin/app"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallRefusal,
    testing::Values(
        InstallCase{"one_byte_changed",
                    [](auto&, auto& package, auto&, auto&) { package[package.size() / 2] ^= 1; },
                    true},
        InstallCase{"other_key",
                    [](auto& offer, auto& package, auto&, auto&) {
                        // A valid signature by a key other than the configured public key.
                        auto other = ms::generate_key_pair();
                        offer["signature"] = ms::sign(other.secret_key, bytes_of(package), "c");
                    },
                    true},
        InstallCase{"trusted_comment_changed",
                    [](auto& offer, auto& package, auto&, const ms::KeyPair& keys) {
                        std::string s =
                            ms::sign(keys.secret_key, bytes_of(package), "timestamp:1\tfile:app");
                        // Swaps the signed text after signing; 8 is the length of "file:app", so
                        // the trusted comment no longer matches what was signed.
                        s.replace(s.find("file:app"), 8, "file:evil");
                        offer["signature"] = s;
                    },
                    true},
        InstallCase{"package_too_large",
                    [](auto&, auto&, auto& o, auto&) { o.max_package_bytes = 1000; }, true},
        InstallCase{"signature_not_minisign",
                    [](auto& offer, auto&, auto&, auto&) { offer["signature"] = "c2lnbmF0dXJl"; },
                    false},
        // An old package, validly signed, that the endpoint calls newer.
        InstallCase{"old_package_offered_as_newer",
                    [](auto& offer, auto& package, auto&, const ms::KeyPair& keys) {
                        // Offered as 99.0.0 but signed as 0.9.0, so only the signed version
                        // reveals the package as old.
                        offer["version"] = "99.0.0";
                        offer["signature"] =
                            ms::base64(ms::sign(keys.secret_key, bytes_of(package),
                                                "timestamp:1\tversion:0.9.0\ttarget:linux-x86_64"));
                    },
                    true},
        InstallCase{"signed_as_another_newer_version",
                    [](auto& offer, auto& package, auto&, const ms::KeyPair& keys) {
                        // Signed as 1.0.2 while offered as 1.0.1: being newer is not enough, the
                        // signed version has to match the offer.
                        offer["signature"] =
                            ms::base64(ms::sign(keys.secret_key, bytes_of(package),
                                                "timestamp:1\tversion:1.0.2\ttarget:linux-x86_64"));
                    },
                    true},
        InstallCase{"signature_names_no_version",
                    [](auto& offer, auto& package, auto&, const ms::KeyPair& keys) {
                        offer["signature"] = ms::base64(
                            ms::sign(keys.secret_key, bytes_of(package), "timestamp:1\tfile:app"));
                    },
                    true},
        InstallCase{"signature_names_two_versions",
                    [](auto& offer, auto& package, auto&, const ms::KeyPair& keys) {
                        // Two version fields make the signed version unreadable.
                        offer["signature"] = ms::base64(ms::sign(keys.secret_key, bytes_of(package),
                                                                 "version:1.0.1\tversion:0.9.0"));
                    },
                    true},
        // A package for another system or processor, or one whose signature does not say.
        InstallCase{"signature_names_no_target",
                    [](auto& offer, auto& package, auto&, const ms::KeyPair& keys) {
                        // Without a target field the package's platform is unknown.
                        offer["signature"] = ms::base64(ms::sign(keys.secret_key, bytes_of(package),
                                                                 "timestamp:1\tversion:1.0.1"));
                    },
                    true},
        InstallCase{"signed_for_another_processor",
                    [](auto& offer, auto& package, auto&, const ms::KeyPair& keys) {
                        offer["signature"] = ms::base64(
                            ms::sign(keys.secret_key, bytes_of(package),
                                     "timestamp:1\tversion:1.0.1\ttarget:linux-aarch64"));
                    },
                    true},
        InstallCase{"signed_for_another_system",
                    [](auto& offer, auto& package, auto&, const ms::KeyPair& keys) {
                        offer["signature"] = ms::base64(
                            ms::sign(keys.secret_key, bytes_of(package),
                                     "timestamp:1\tversion:1.0.1\ttarget:windows-x86_64"));
                    },
                    true},
        InstallCase{"signature_names_two_targets",
                    [](auto& offer, auto& package, auto&, const ms::KeyPair& keys) {
                        // Two target fields are refused even when one of them matches.
                        offer["signature"] = ms::base64(
                            ms::sign(keys.secret_key, bytes_of(package),
                                     "version:1.0.1\ttarget:linux-x86_64\ttarget:linux-aarch64"));
                    },
                    true},
        InstallCase{"updater_of_another_target",
                    [](auto&, auto&, auto& o, auto&) { o.arch = "aarch64"; }, true},
        InstallCase{"package_address_not_http",
                    [](auto& offer, auto&, auto&, auto&) { offer["url"] = "file:///etc/passwd"; },
                    false}),
    [](const testing::TestParamInfo<InstallCase>& info) { return std::string(info.param.name); });

// A package signed as the running version (or an older one) is not installed, even when the
// caller hands it over as an offer itself: the package is served and verifies, and only its
// signed version keeps it out.
TEST_F(UpdaterTest, APackageSignedAsTheRunningVersionIsRefused) {
    // The offer is built by hand, without check, so no version comparison has happened before
    // install.
    for (const char* version : {"1.0.0", "0.9.9"}) {
        SCOPED_TRACE(version);
        desktop::Updater updater(options());
        desktop::UpdateOffer offer;
        offer.version = version;
        offer.url = server_.origin() + "/packages/app-1.0.1";
        offer.signature =
            ms::sign(keys_.secret_key, bytes_of(package_),
                     std::string("timestamp:1\tversion:") + version + "\ttarget:linux-x86_64");
        // Counting requests before install shows exactly one package request followed, so the
        // package was fetched and verified and only its signed version refused it.
        const auto served = server_.requests().size();
        try {
            updater.install(offer);
            ADD_FAILURE() << "installed";
        } catch (const desktop::UpdateError& e) {
            EXPECT_STREQ(e.what(),
                         "the package's signed version is not newer than the running one");
        }
        ASSERT_EQ(server_.requests().size(), served + 1);
        EXPECT_EQ(server_.requests().back().target, "/packages/app-1.0.1");
        EXPECT_EQ(read_all(exe_), "old program");
        EXPECT_EQ(leftovers(), std::vector<std::string>{"bin/app"});
    }
}

// A build that requires https fetches no package over plain http, however well it is signed:
// the package is not asked for.
TEST_F(UpdaterTest, APlainHttpPackageIsRefusedWhereHttpsIsRequired) {
    auto o = options();
    // With https required, even the offer's package address must be https.
    o.allow_insecure_transport = false;
    o.endpoints = {"https://updates.example.org/{{target}}"};
    desktop::Updater updater(o);
    desktop::UpdateOffer offer;
    offer.version = "1.0.1";
    offer.url = server_.origin() + "/packages/app-1.0.1";
    offer.signature = ms::sign(keys_.secret_key, bytes_of(package_),
                               "timestamp:1\tversion:1.0.1\ttarget:linux-x86_64");
    EXPECT_THROW(updater.install(offer), desktop::UpdateError);
    EXPECT_EQ(read_all(exe_), "old program");
    EXPECT_TRUE(server_.requests().empty());
}

// Where https is required, a redirect is followed to https only: an answer that sends the check
// or the package to plain http is refused, and nothing is asked over plain http.
TEST_F(UpdaterTest, RedirectsAreFollowedToHttpsOnlyWhereHttpsIsRequired) {
    // The front relays to server_, so requests over https and plain http reach the same answer();
    // relayed requests keep the front's port in their Host header, so plain_host matches only
    // direct plain http requests.
    desktop_test::TlsFront front(server_.port(), tmp_ / "authority.pem");
    auto o = options();
    o.allow_insecure_transport = false;
    o.ca_certificates = front.certificate();
    o.endpoints = {front.origin() + "/moved/updates"};
    offer_["url"] = front.origin() + "/moved/package";
    desktop::Updater updater(o);
    const std::string plain_host = "127.0.0.1:" + std::to_string(server_.port());
    auto asked_over_plain_http = [&] {
        for (const auto& r : server_.requests())
            if (r.headers.count("host") && r.headers.at("host") == plain_host) return true;
        return false;
    };

    // From https to https: followed.
    moved_["/moved/updates"] = front.origin() + "/updates/linux/x86_64/1.0.0";
    moved_["/moved/package"] = front.origin() + "/packages/app-1.0.1";
    auto offer = updater.check();
    ASSERT_TRUE(offer);
    EXPECT_TRUE(updater.download(*offer));
    EXPECT_FALSE(asked_over_plain_http());

    // From https to plain http: refused, for the check and for the package.
    moved_["/moved/updates"] = server_.origin() + "/updates/linux/x86_64/1.0.0";
    EXPECT_THROW(updater.check(), desktop::UpdateError);
    // The offer from the https check is reused; its package address now redirects to plain http.
    moved_["/moved/package"] = server_.origin() + "/packages/app-1.0.1";
    EXPECT_THROW(updater.install(*offer), desktop::UpdateError);
    EXPECT_FALSE(asked_over_plain_http());
    EXPECT_EQ(read_all(exe_), "old program");
    EXPECT_EQ(leftovers(), std::vector<std::string>{"bin/app"});
}

TEST(SignedVersion, IsTheVersionFieldOfTheTrustedComment) {
    // A version is read only from a single tab-separated field starting with "version:"; a
    // repeated field, even with the same value, gives none.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"timestamp:1\tfile:app-3.3.14\thashed\tversion:3.3.14", "3.3.14"},
        {"version:1.0.0", "1.0.0"},
        {"timestamp:1\tfile:app", std::nullopt},
        {"timestamp:1 version:1.0.0", std::nullopt},  // a field is separated by a tab
        {"file:version:1.0.0", std::nullopt},
        {"version:1.0.0\tversion:1.0.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [comment, version] : cases)
        EXPECT_EQ(desktop::signed_version(comment), version) << comment;
}

TEST(SignedTarget, IsTheTargetFieldOfTheTrustedComment) {
    // As for versions: exactly one field starting with "target:", so "targets:" or a target inside
    // another field does not count.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"timestamp:1\tfile:app-3.3.14\thashed\tversion:3.3.14\ttarget:linux-x86_64",
         "linux-x86_64"},
        {"target:linux-aarch64\tversion:1.0.0", "linux-aarch64"},
        {"timestamp:1\tversion:1.0.0", std::nullopt},
        {"version:1.0.0 target:linux-x86_64", std::nullopt},
        {"targets:linux-x86_64", std::nullopt},
        {"file:target:linux-x86_64", std::nullopt},
        {"target:linux-x86_64\ttarget:linux-x86_64", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [comment, target] : cases)
        EXPECT_EQ(desktop::signed_target(comment), target) << comment;
}

}  // namespace
