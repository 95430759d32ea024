// The session token commands through the dispatcher: `get_token` and `set_token` on the
// in-memory store, and on the Secret Service in a private keyring session.
#include <gtest/gtest.h>

#include <thread>

#include "app_fixture.hpp"
#include "keyring_session.hpp"
#include "log_capture.hpp"
#include "utils/helpers/credentials.hpp"
#include "utils/panic.hpp"

namespace oru {
namespace {

using test_support::kArabicAndEmoji;
using test_support::repeat;

// Reads the stored token back through the get_token command, taking the reply as a JSON string.
class TokenCommandsTest : public test_support::AppFixture {
  protected:
    std::string stored() { return ok("get_token").get<std::string>(); }
};

TEST_F(TokenCommandsTest, NoEntryReadsAsTheEmptyToken) {
    // With nothing stored, get_token answers the JSON empty string rather than null or a failure.
    EXPECT_EQ(call("get_token").payload, R"("")");
}

TEST_F(TokenCommandsTest, StoresAnyTextUnchangedAndReplacesIt) {
    // The cases keep surrounding spaces, mixed non-ASCII text, an embedded NUL byte and the empty
    // token. The length-3 constructor keeps the NUL and the "y" after it, where a plain literal
    // would stop at "x". Each write replaces the one before it.
    for (const std::string& token :
         {std::string("  a.b.c  "), kArabicAndEmoji, std::string("x\0y", 3), std::string("")}) {
        const auto out = call("set_token", Json{{"newToken", token}});
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.payload, "null");
        EXPECT_EQ(stored(), token);
    }
}

// The limit is 1280 UTF-16 code units, not bytes. The 1280 two-byte letters are 2560 bytes and
// still fit. The 640 four-byte characters count two units each, 1280 in all, and fit; one letter
// more makes 1281 and is refused.
TEST_F(TokenCommandsTest, SizeLimitIsCountedInUtf16CodeUnits) {
    struct Case {
        const char* what;
        std::string token;
        bool stored;
    };
    const Case cases[] = {
        {"1280 ASCII", repeat("a", 1280), true},
        {"1281 ASCII", repeat("a", 1281), false},
        {"1280 Arabic letters (2 bytes each)", repeat("\xD9\x85", 1280), true},
        {"640 emoji (2 units each)", repeat("\xF0\x9F\x98\x80", 640), true},
        {"640 emoji and one letter", repeat("\xF0\x9F\x98\x80", 640) + "a", false},
    };
    for (const auto& c : cases) {
        // Storing "before" first lets a refused write be told apart from an accepted one: after a
        // refusal the read-back must still be "before".
        ASSERT_TRUE(call("set_token", R"({"newToken":"before"})").ok);
        const auto out = call("set_token", Json{{"newToken", c.token}});
        EXPECT_EQ(out.ok, c.stored) << c.what;
        if (!c.stored) {
            // A refused size answers only the generic failure text, with nothing about the length
            // or the token.
            EXPECT_EQ(out.payload, kCommandFailedText) << c.what;
        }
        EXPECT_EQ(stored(), c.stored ? c.token : "before") << c.what;
    }
}

TEST_F(TokenCommandsTest, RefusedArgumentStoresNothing) {
    // "kept" is stored first so the final read shows that none of the refused argument sets
    // changed it.
    ASSERT_TRUE(call("set_token", R"({"newToken":"kept"})").ok);
    struct Case {
        const char* args;
        const char* text;
    };
    // Missing key, a number, null, and a snake_case spelling of the key. The last is refused like
    // a missing key, so the key name is matched exactly.
    const Case cases[] = {
        {R"({})",
         "invalid args `newToken` for command `set_token`: command set_token missing required key "
         "newToken"},
        {R"({"newToken":5})",
         "invalid args `newToken` for command `set_token`: invalid type: integer `5`, expected a "
         "string"},
        {R"({"newToken":null})",
         "invalid args `newToken` for command `set_token`: invalid type: null, expected a string"},
        {R"({"new_token":"x"})",
         "invalid args `newToken` for command `set_token`: command set_token missing required key "
         "newToken"},
    };
    for (const auto& c : cases) {
        const auto out = call("set_token", c.args);
        EXPECT_FALSE(out.ok) << c.args;
        EXPECT_EQ(out.payload, c.text) << c.args;
    }
    EXPECT_EQ(stored(), "kept");
}

TEST_F(TokenCommandsTest, RefusedWriteLogsNoTokenText) {
    install_panic_hook();
    test_support::LogCapture capture;
    // Seven characters plus 1300 is over the 1280-unit limit, so the write is refused. The
    // recognisable prefix lets the check below find any echo of the token.
    const std::string token = "secret-" + repeat("z", 1300);
    EXPECT_FALSE(call("set_token", Json{{"newToken", token}}).ok);
    const auto records = capture.records();
    // Exactly one record is expected, and it must not contain the token's prefix.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text.find("secret-"), std::string::npos) << records[0].text;
}

// A store that notes the thread each read and write ran on.
class ThreadNotingStore : public CredentialStore {
  public:
    // Thread of the most recent read or write; a default-constructed id means none since it was
    // last reset.
    std::thread::id last;

  protected:
    std::string do_read(const CredentialEntry& e) override {
        last = std::this_thread::get_id();
        // Reads and writes go to an in-memory store, so apart from noting the thread this store
        // behaves like MemoryCredentialStore.
        return inner_.read(e);
    }
    void do_write(const CredentialEntry& e, std::string_view s) override {
        last = std::this_thread::get_id();
        inner_.write(e, s);
    }

  private:
    MemoryCredentialStore inner_;
};

class TokenThreadTest : public test_support::AppFixture {
  protected:
    // Hands the fixture this noting store, shared so the test can still inspect it after the app
    // holds it.
    std::shared_ptr<CredentialStore> credentials() override { return store_; }
    std::shared_ptr<ThreadNotingStore> store_ = std::make_shared<ThreadNotingStore>();
};

TEST_F(TokenThreadTest, TokenCommandsRunOnTheCallingThreadAndAppDataOnAWorker) {
    ASSERT_TRUE(call("set_token", R"({"newToken":""})").ok);
    EXPECT_EQ(store_->last, std::this_thread::get_id());
    // Resetting between calls keeps the get_token check from passing on the id left by set_token.
    store_->last = {};
    ASSERT_TRUE(call("get_token").ok);
    EXPECT_EQ(store_->last, std::this_thread::get_id());
    ASSERT_TRUE(call("app_data").ok);
    // last was this thread after get_token, so a different id here means app_data reached the
    // store from another thread.
    EXPECT_NE(store_->last, std::this_thread::get_id());
}

class SecretServiceAppTest : public test_support::AppFixture {
  protected:
    void SetUp() override {
        // The skip runs before the base SetUp, so no app is built when no private keyring session
        // is available.
        SKIP_WITHOUT_PRIVATE_KEYRING();
        AppFixture::SetUp();
    }
    std::shared_ptr<CredentialStore> credentials() override {
        return std::make_shared<SecretServiceStore>();
    }
};

TEST_F(SecretServiceAppTest, TokenCommandsUseTheSessionTokenEntry) {
    ASSERT_TRUE(call("set_token", Json{{"newToken", kArabicAndEmoji}}).ok);
    EXPECT_EQ(ok("get_token"), kArabicAndEmoji);
    // A fresh SecretServiceStore reading credential_entry() shows the token reached the keyring
    // entry itself, not only the app's own store instance.
    EXPECT_EQ(SecretServiceStore().read(credential_entry()), kArabicAndEmoji);
    ASSERT_TRUE(call("set_token", R"({"newToken":""})").ok);
    // With the empty token stored, app_data reports it as empty and the auth state as
    // Unauthenticated.
    EXPECT_EQ(ok("app_data"),
              Json::parse(R"({"token":"","auth":"Unauthenticated","locale":"en"})"));
    EXPECT_FALSE(call("set_token", Json{{"newToken", repeat("a", 1281)}}).ok);
    // The refused 1281-unit write leaves the empty token in the keyring.
    EXPECT_EQ(ok("get_token"), "");
}

}  // namespace
}  // namespace oru
