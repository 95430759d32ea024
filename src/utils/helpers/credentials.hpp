// The credential store: where the session token lives, outside the database and outside any
// file of ours. One abstract store with two realisations: the desktop's Secret Service (through
// libsecret) and an in-memory store for unit tests and the console.
//
// There is deliberately no plain-file fallback: where no Secret Service answers, reading and
// writing fail, and the callers decide what a failure means (an empty token, a failed call).
// No secret ever appears in a failure's text.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "utils/panic.hpp"

namespace oru {

// Names one entry of the store.
struct CredentialEntry {
    std::string service;
    std::string account;
};

inline constexpr std::string_view kCredentialService = "quorvantis-oru";
inline constexpr std::string_view kCredentialAccount = ORU_CREDENTIAL_ACCOUNT;
static_assert(kCredentialAccount.size() == 32, "the credential account name has 32 characters");

// The entry of the session token. Opening it reads and writes nothing.
CredentialEntry credential_entry();

// A read or write the store could not do: no such entry, a stored value that is not text, a
// secret too long for the entry, or a store that refused or did not answer.
class CredentialError : public Failure {
  public:
    explicit CredentialError(std::string message,
                             std::source_location where = std::source_location::current())
        : Failure(std::move(message), where) {}
};

// The number of UTF-16 code units `text` takes; none when it is not valid UTF-8.
std::optional<std::size_t> utf16_length(std::string_view text);

class CredentialStore {
  public:
    // What one entry can hold: 2,560 bytes as UTF-16, i.e. 1,280 code units. Checked here,
    // before any store is asked, so every store refuses the same secrets.
    static constexpr std::size_t kMaxSecretUtf16Units = 1280;

    virtual ~CredentialStore() = default;

    // The stored text (possibly empty). Throws `CredentialError`.
    std::string read(const CredentialEntry& entry);
    // Creates the entry or replaces its secret whole. Throws `CredentialError`; the entry then
    // keeps what it held.
    void write(const CredentialEntry& entry, std::string_view secret);

  protected:
    virtual std::string do_read(const CredentialEntry& entry) = 0;
    virtual void do_write(const CredentialEntry& entry, std::string_view secret) = 0;
};

// Keeps entries in the process's memory; they end with the store.
class MemoryCredentialStore final : public CredentialStore {
  protected:
    std::string do_read(const CredentialEntry& entry) override;
    void do_write(const CredentialEntry& entry, std::string_view secret) override;

  private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> entries_;
};

// The desktop's Secret Service over the session bus. An item carries the attributes `service`
// and `account` of its entry and lives in the default collection. Every store and lookup is
// bounded by `timeout`: a locked keyring may open an unlock prompt that nobody answers, and
// the token commands hold the main thread while they wait.
class SecretServiceStore final : public CredentialStore {
  public:
    // The schema of our items (libsecret matches it as the attribute "xdg:schema").
    static constexpr const char* kSchemaName = "io.quorvantis.oru.Credential";
    static constexpr std::chrono::milliseconds kDefaultTimeout{10'000};
    explicit SecretServiceStore(std::chrono::milliseconds timeout = kDefaultTimeout);

  protected:
    std::string do_read(const CredentialEntry& entry) override;
    void do_write(const CredentialEntry& entry, std::string_view secret) override;

  private:
    std::chrono::milliseconds timeout_;
};

}  // namespace oru
