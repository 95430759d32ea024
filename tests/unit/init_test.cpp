/*
 * Tests the start-up routine init on an App built over a scratch folder and an in-memory
 * credential store. InitTest's platform() answers the network calls: its get function records each
 * requested URL and answers from a table keyed by path, so a test can check both what was asked
 * and what was stored. Warnings the App reports through its callback are collected in warnings_.
 * The cases cover fetching and keeping the public key, answers that leave no key, a changed
 * migration checksum, the token entry, and the failures that stop the start.
 */
#include <gtest/gtest.h>

#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <fstream>
#include <sstream>

#include "app_fixture.hpp"
#include "core/init.hpp"
#include "utils/helpers/credentials.hpp"

namespace oru {
namespace {

// A fresh RSA public key in PEM (SPKI or PKCS#1).
std::string make_public_key_pem(bool pkcs1) {
    // Each call makes a new 2048-bit RSA key; spki_pem keeps one so the tests can reuse it.
    EVP_PKEY* key = EVP_RSA_gen(2048);
    BIO* bio = BIO_new(BIO_s_mem());
    if (pkcs1) {
        // The "type-specific" structure writes the PKCS#1 form ("BEGIN RSA PUBLIC KEY", checked in
        // KeyInPkcs1FormIsKept); the other branch writes the SubjectPublicKeyInfo form ("BEGIN
        // PUBLIC KEY").
        OSSL_ENCODER_CTX* ctx = OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_PUBLIC_KEY, "PEM",
                                                              "type-specific", nullptr);
        OSSL_ENCODER_to_bio(ctx, bio);
        OSSL_ENCODER_CTX_free(ctx);
    } else {
        PEM_write_bio_PUBKEY(bio, key);
    }
    // BIO_get_mem_data points data into the BIO's own buffer, so the text is copied into pem
    // before BIO_free releases it.
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

const std::string& spki_pem() {
    // Made on first use and shared by every test in the process.
    static const std::string pem = make_public_key_pem(false);
    return pem;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class InitTest : public ::testing::Test {
  protected:
    // Every App made here uses the same folder and store, so a second make_app sees what the first
    // start left behind.
    std::shared_ptr<App> make_app() {
        return std::make_shared<App>(dir_.path() / kAppIdentifier, store_,
                                     [this](const std::string& w) { warnings_.push_back(w); });
    }

    // The platform as the start-up sees it: a table of answers by path; a path not in the
    // table gets no answer.
    InitOptions platform(std::map<std::string, std::optional<http::Response>> answers) {
        InitOptions o;
        o.api_base = "https://platform.test";
        o.get = [this, answers](const std::string& url) -> std::optional<http::Response> {
            requests_.push_back(url);
            const auto path = url.substr(std::string("https://platform.test").size());
            const auto it = answers.find(path);
            // A path missing from the table returns nullopt, meaning no answer was received.
            return it == answers.end() ? std::nullopt : it->second;
        };
        return o;
    }

    test_support::TempDir dir_;
    std::shared_ptr<MemoryCredentialStore> store_ = std::make_shared<MemoryCredentialStore>();
    std::vector<std::string> warnings_;
    std::vector<std::string> requests_;
};

TEST_F(InitTest, FirstStartFetchesTheKeyOnceThenNeverAgain) {
    auto app = make_app();
    init(*app, platform({{"/ping", http::Response{200, "pong"}},
                         {"/auth-public-key", http::Response{200, spki_pem()}}}));
    const auto paths = app_paths(app->local_data_dir());
    EXPECT_TRUE(warnings_.empty());
    // The probe /ping comes first, then the key download, one request each.
    EXPECT_EQ(requests_, (std::vector<std::string>{"https://platform.test/ping",
                                                   "https://platform.test/auth-public-key"}));
    EXPECT_EQ(read_file(paths.public_key_file), spki_pem());
    const auto perms = std::filesystem::status(paths.public_key_file).permissions();
    // The stored key file has the owner's write permission cleared.
    EXPECT_EQ(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
    EXPECT_NO_THROW(app->state());

    // Second start: nothing is requested.
    requests_.clear();
    auto again = make_app();
    // An empty table would answer nothing, so no request at all shows that the existing key file
    // is enough.
    init(*again, platform({}));
    EXPECT_TRUE(requests_.empty());
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(InitTest, AnswersThatAreNoKeyLeaveNoFile) {
    struct Case {
        std::string name;
        std::optional<http::Response> ping;
        std::optional<http::Response> key;
        std::size_t warnings;
    };
    const std::string pem = spki_pem();
    // The last field is the expected warning count: two when even the ping gets no answer, one
    // otherwise; each warning must be kFilesDeletedWarning.
    const std::vector<Case> cases = {
        {"network down", std::nullopt, std::nullopt, 2},
        {"probe answers, download does not", http::Response{200, ""}, std::nullopt, 1},
        {"404", http::Response{200, ""}, http::Response{404, "not found"}, 1},
        {"500 with a key body", http::Response{200, ""}, http::Response{500, pem}, 1},
        {"truncated body", http::Response{200, ""},
         http::Response{200, pem.substr(0, pem.size() / 2)}, 1},
        {"not a key", http::Response{200, ""}, http::Response{200, "<html>hello</html>"}, 1},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder and store, so a key stored by one case cannot satisfy the
        // next.
        test_support::TempDir dir;
        warnings_.clear();
        auto app = std::make_shared<App>(dir.path() / kAppIdentifier,
                                         std::make_shared<MemoryCredentialStore>(),
                                         [this](const std::string& w) { warnings_.push_back(w); });
        std::map<std::string, std::optional<http::Response>> answers;
        if (c.ping) answers["/ping"] = c.ping;
        if (c.key) answers["/auth-public-key"] = c.key;
        init(*app, platform(answers));
        EXPECT_EQ(warnings_.size(), c.warnings) << c.name;
        for (const auto& w : warnings_) EXPECT_EQ(w, kFilesDeletedWarning) << c.name;
        const auto paths = app_paths(app->local_data_dir());
        EXPECT_FALSE(std::filesystem::exists(paths.public_key_file)) << c.name;
        // An empty assets folder shows that no partly written download was left.
        EXPECT_TRUE(std::filesystem::is_empty(paths.assets)) << c.name;  // no temporary left
        EXPECT_NO_THROW(app->state()) << c.name;  // the program runs without the key
    }
}

TEST_F(InitTest, KeyInPkcs1FormIsKept) {
    const auto pem = make_public_key_pem(true);
    ASSERT_NE(pem.find("BEGIN RSA PUBLIC KEY"), std::string::npos);
    // Both PEM forms are accepted; empty text and a PEM frame whose body is not a key are refused.
    EXPECT_TRUE(is_rsa_public_key_pem(pem));
    EXPECT_TRUE(is_rsa_public_key_pem(spki_pem()));
    EXPECT_FALSE(is_rsa_public_key_pem(""));
    EXPECT_FALSE(
        is_rsa_public_key_pem("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"));
}

TEST_F(InitTest, ChangedMigrationDigestWarnsAndStartGoesOn) {
    {
        auto app = make_app();
        init(*app, platform({{"/ping", http::Response{200, ""}},
                             {"/auth-public-key", http::Response{200, spki_pem()}}}));
    }
    {
        auto pool = connect_database(app_paths(dir_.path() / kAppIdentifier));
        // Replaces the checksum of the earliest recorded migration, so the next start finds a
        // digest that no longer matches.
        pool->execute(
            "UPDATE _schema_migrations SET checksum = x'00' WHERE version = "
            "(SELECT MIN(version) FROM _schema_migrations)");
    }
    auto app = make_app();
    init(*app, platform({}));
    // Exactly one warning, kDatabaseWarning, and the state is still available.
    EXPECT_EQ(warnings_, (std::vector<std::string>{std::string(kDatabaseWarning)}));
    EXPECT_NO_THROW(app->state());
}

TEST_F(InitTest, TokenEntryGetsTheEmptyTextOnlyWhenItCannotBeRead) {
    auto app = make_app();
    init(*app, platform({}));
    // With nothing stored, init writes the empty text as the token.
    EXPECT_EQ(store_->read(credential_entry()), "");  // none stored: the empty text is written

    store_->write(credential_entry(), "a.b.c");
    init(*make_app(), platform({}));
    EXPECT_EQ(store_->read(credential_entry()), "a.b.c");  // a readable token stays
}

// A store that cannot be written to at all: the start cannot go on.
class BrokenStore : public CredentialStore {
  protected:
    // Both read and write throw, so init can neither find nor create the token entry.
    std::string do_read(const CredentialEntry&) override { throw CredentialError("no store"); }
    void do_write(const CredentialEntry&, std::string_view) override {
        throw CredentialError("no store");
    }
};

TEST_F(InitTest, TokenEntryThatCannotBeWrittenIsFatal) {
    App app(dir_.path() / kAppIdentifier, std::make_shared<BrokenStore>(), nullptr);
    // The CredentialError from the store comes out of init unchanged.
    EXPECT_THROW(init(app, platform({})), CredentialError);
}

TEST_F(InitTest, FolderThatCannotBeMadeIsFatal) {
    std::filesystem::create_directories(dir_.path() / kAppIdentifier);
    // A file named main where the root folder belongs makes folder creation fail; the test only
    // requires some std::exception.
    std::ofstream(dir_.path() / kAppIdentifier / "main") << "a file in the way";
    auto app = make_app();
    EXPECT_THROW(init(*app, platform({})), std::exception);
}

}  // namespace
}  // namespace oru
