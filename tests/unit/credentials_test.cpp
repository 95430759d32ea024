// The credential stores: the size limit every store applies, and the Secret Service store
// against a real gnome-keyring in a private D-Bus session (scripts/with-keyring).
#include <gtest/gtest.h>

#include <libsecret/secret.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

#include "app_fixture.hpp"  // TempDir
#include "keyring_session.hpp"
#include "utils/helpers/credentials.hpp"

namespace oru {
namespace {

using test_support::kArabicAndEmoji;
using test_support::repeat;

TEST(Utf16Length, CountsCodeUnitsAndRefusesWhatIsNotUtf8) {
    struct Case {
        std::string text;
        std::optional<std::size_t> units;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {std::string("a\0b", 3), 3},
        {"\xC3\xA9", 1},             // é
        {"\xE2\x82\xAC", 1},         // €
        {"\xF0\x9F\x98\x80", 2},     // an emoji: a surrogate pair
        {"\xF4\x8F\xBF\xBF", 2},     // U+10FFFF
        {"\x80", std::nullopt},      // lone continuation byte
        {"\xC0\x80", std::nullopt},  // overlong NUL
        {"\xE0\x80\x80", std::nullopt},
        {"\xED\xA0\x80", std::nullopt},      // a surrogate written as UTF-8
        {"\xF4\x90\x80\x80", std::nullopt},  // past U+10FFFF
        {"\xE2\x82", std::nullopt},          // cut short
        {"\xFF", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(utf16_length(c.text), c.units) << c.text;
}

// --- the Secret Service -------------------------------------------------------------------

// An entry of its own for each test, so that tests never see each other's items.
CredentialEntry fresh_entry() {
    static std::mt19937_64 random{std::random_device{}()};
    return {std::string(kCredentialService), "test-" + std::to_string(random())};
}

class SecretServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { SKIP_WITHOUT_PRIVATE_KEYRING(); }
    SecretServiceStore store_{std::chrono::seconds(10)};
    CredentialEntry entry_ = fresh_entry();
};

TEST_F(SecretServiceTest, EntryNeverWrittenFailsToRead) {
    EXPECT_THROW(store_.read(entry_), CredentialError);
}

TEST_F(SecretServiceTest, RoundTripsAndReplaces) {
    for (const std::string& secret : {std::string("eyJhbGciOiJSUzI1NiJ9.e30.c2ln"), kArabicAndEmoji,
                                      std::string("a\0b", 3), repeat("\xF0\x9F\x98\x80", 640)}) {
        store_.write(entry_, secret);
        EXPECT_EQ(store_.read(entry_), secret);
    }
}

TEST_F(SecretServiceTest, EmptySecretIsAPresentEntry) {
    store_.write(entry_, "a token");
    store_.write(entry_, "");
    EXPECT_EQ(store_.read(entry_), "");
}

TEST_F(SecretServiceTest, OverTheLimitIsRefusedBeforeTheStoreAndKeepsTheFormerSecret) {
    store_.write(entry_, "former");
    EXPECT_THROW(store_.write(entry_, repeat("a", 1281)), CredentialError);
    EXPECT_EQ(store_.read(entry_), "former");
}

TEST_F(SecretServiceTest, EntriesAreToldApartByAccount) {
    const auto other = fresh_entry();
    store_.write(entry_, "one");
    store_.write(other, "two");
    EXPECT_EQ(store_.read(entry_), "one");
    EXPECT_EQ(store_.read(other), "two");
}

TEST_F(SecretServiceTest, StoredBytesThatAreNotUtf8FailToRead) {
    // As another program could have written the item.
    SecretSchema schema{};
    schema.name = SecretServiceStore::kSchemaName;
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    SecretValue* value = secret_value_new("\xFF\xFE", 2, "text/plain");
    GError* error = nullptr;
    ASSERT_TRUE(secret_password_store_binary_sync(
        &schema, SECRET_COLLECTION_DEFAULT, "odd", value, nullptr, &error, "service",
        entry_.service.c_str(), "account", entry_.account.c_str(), nullptr));
    secret_value_unref(value);
    EXPECT_THROW(store_.read(entry_), CredentialError);
}

TEST_F(SecretServiceTest, ReadsFromManyThreadsAtOnce) {
    // `app_data` tasks read the entry from worker threads while the main thread may too.
    store_.write(entry_, kArabicAndEmoji);
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                if (store_.read(entry_) == kArabicAndEmoji) ++right;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(right.load(), 40);
}

// Each case runs in a fresh process (a death test), because the session bus connection is
// made once per process.
// Both a read and a write end in CredentialError.
bool read_and_write_fail(SecretServiceStore& store) {
    bool read_failed = false;
    bool write_failed = false;
    try {
        store.read(credential_entry());
    } catch (const CredentialError&) {
        read_failed = true;
    }
    try {
        store.write(credential_entry(), "t");
    } catch (const CredentialError&) {
        write_failed = true;
    }
    return read_failed && write_failed;
}

class SecretServiceUnreachableTest : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SecretServiceUnreachableTest, NoSessionBusFailsReadAndWrite) {
    EXPECT_EXIT(
        {
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/oru-test-bus", 1);
            unsetenv("DISPLAY");
            SecretServiceStore store(std::chrono::seconds(5));
            std::exit(read_and_write_fail(store) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SecretServiceUnreachableTest, BusThatNeverAnswersIsGivenUpOn) {
    // A socket that takes connections and never speaks: without a bound, the lookup would wait
    // for ever. (A hang shows as the test's time-out, not as a timing assertion.)
    EXPECT_EXIT(
        {
            test_support::TempDir dir;
            const auto socket_path = (dir.path() / "bus").string();
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            socket_path.copy(address.sun_path, sizeof(address.sun_path) - 1);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
                ::listen(fd, 8) != 0) {
                std::exit(2);
            }
            setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket_path).c_str(), 1);
            unsetenv("DISPLAY");
            SecretServiceStore store(std::chrono::milliseconds(300));
            std::exit(read_and_write_fail(store) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace oru
