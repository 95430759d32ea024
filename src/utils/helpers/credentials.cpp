/*
 * Implements the credential store. The shared `read` and `write` front checks a secret's UTF-8
 * validity and UTF-16 length before any realisation's `do_write` runs; then either the in-memory
 * map or the Secret Service answers. Each Secret Service call goes through `run_bounded`. It
 * starts a libsecret asynchronous call on a private main context and spins that context until the
 * callback marks a shared `Pending` done, or the time runs out. It then cancels, and abandons the
 * call after a grace period. Lookups and stores finish the call from `Pending::result`, turn
 * errors into `CredentialError` and re-check values read back as UTF-8.
 */
#include "utils/helpers/credentials.hpp"

#include <libsecret/secret.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace oru {

CredentialEntry credential_entry() {
    return {std::string(kCredentialService), std::string(kCredentialAccount)};
}

// Decodes one UTF-8 sequence per pass. The lead byte fixes how many continuation bytes follow and
// gives the high bits, and each continuation adds six bits. Code points from U+10000 count two
// units (a surrogate pair), all others one. Example: the bytes C3 A9, E2 82 AC, F0 9F 98 80 give 1
// + 1 + 2 = 4 units. The empty text gives 0.
std::optional<std::size_t> utf16_length(std::string_view text) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // `text.size() - i` counts the bytes left including the lead, so `extra` more bytes need a
        // difference of at least `extra + 1`; equality is already short, and the subtraction form
        // cannot overflow.
        if (extra >= text.size() - i) return std::nullopt;  // cut short
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not text.
        if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return std::nullopt;
        }
        units += code >= 0x10000 ? 2 : 1;
        i += extra + 1;
    }
    return units;
}

std::string CredentialStore::read(const CredentialEntry& entry) {
    return do_read(entry);
}

// Both checks run before `do_write`, so a refused secret never reaches any store and the entry
// keeps what it held; the message carries only the unit count, never the secret.
void CredentialStore::write(const CredentialEntry& entry, std::string_view secret) {
    const auto units = utf16_length(secret);
    if (!units) throw CredentialError("the secret to store is not valid UTF-8 text");
    if (*units > kMaxSecretUtf16Units) {
        throw CredentialError("the secret to store takes " + std::to_string(*units) +
                              " UTF-16 code units; a credential entry holds at most " +
                              std::to_string(kMaxSecretUtf16Units));
    }
    do_write(entry, secret);
}

// --- in memory ----------------------------------------------------------------------------

std::string MemoryCredentialStore::do_read(const CredentialEntry& entry) {
    // The mutex lets several tasks share one store. A missing entry is an error rather than an
    // empty text, as in the Secret Service store.
    std::lock_guard lock(mutex_);
    const auto it = entries_.find({entry.service, entry.account});
    if (it == entries_.end()) throw CredentialError("no credential entry for this account");
    return it->second;
}

void MemoryCredentialStore::do_write(const CredentialEntry& entry, std::string_view secret) {
    std::lock_guard lock(mutex_);
    // `operator[]` creates the entry or replaces its whole value.
    entries_[{entry.service, entry.account}] = std::string(secret);
}

// --- Secret Service -----------------------------------------------------------------------

namespace {

// Built once, on the first call, through a static initialiser and returned by address. The
// zero-initialised struct leaves every attribute slot after the second with a null name, which
// ends the attribute list for libsecret.
const SecretSchema* credential_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = SecretServiceStore::kSchemaName;
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Only the item's display label; lookups match by the schema's attributes, not by this text.
constexpr const char* kItemLabel = "Quorvantis Oru session token";

// How long a cancelled call may take to wind down before it is abandoned.
constexpr std::chrono::milliseconds kCancelGrace{1000};

// Owns the GError a libsecret finish call may set and frees it at scope exit; copying is deleted
// so it is freed once.
struct GErrorPtr {
    GError* error = nullptr;
    GErrorPtr() = default;
    GErrorPtr(const GErrorPtr&) = delete;
    GErrorPtr& operator=(const GErrorPtr&) = delete;
    ~GErrorPtr() {
        if (error) g_error_free(error);
    }
    std::string message() const { return error && error->message ? error->message : "no detail"; }
};

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;
using Value = std::unique_ptr<SecretValue, SecretValueUnref>;

Attributes entry_attributes(const CredentialEntry& entry) {
    // Keys and values are `g_strdup` copies that the table frees through `g_free`, so the table
    // does not depend on `entry` outliving it.
    Attributes attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(entry.service.c_str()));
    g_hash_table_insert(attributes.get(), g_strdup("account"), g_strdup(entry.account.c_str()));
    return attributes;
}

// The outcome of one asynchronous call; shared with its callback, which may outlive an
// abandoned wait.
struct Pending {
    // Set only by `on_ready`; the wait loop in `run_bounded` stops once it is true.
    bool done = false;
    bool timed_out = false;  // cancelled because the time ran out
    GAsyncResult* result = nullptr;
    ~Pending() {
        if (result) g_object_unref(result);
    }
};

// The user data is a heap-allocated share of the `Pending`, so the object stays alive even after
// `run_bounded` has given up and returned. A reference is taken on `result` because GIO only lends
// it for the callback. Deleting the holder drops this callback's share.
void on_ready(GObject*, GAsyncResult* result, gpointer data) {
    auto* holder = static_cast<std::shared_ptr<Pending>*>(data);
    (*holder)->result = G_ASYNC_RESULT(g_object_ref(result));
    (*holder)->done = true;
    delete holder;
}

CredentialError timed_out(const char* what) {
    return CredentialError(std::string("the Secret Service did not answer the ") + what +
                           " in time");
}

// Runs one asynchronous libsecret call on a main context of our own and waits for it, at most
// `timeout`; then it is cancelled, and abandoned if it does not wind down. The private context
// keeps the wait independent of whatever loop the calling thread runs (the window's, a task's).
template <class Start>
std::shared_ptr<Pending> run_bounded(std::chrono::milliseconds timeout, const char* what,
                                     Start start) {
    using Clock = std::chrono::steady_clock;
    // Made the thread default before `start`, so libsecret ties its callback to this context and
    // only the iteration below dispatches it.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable* cancellable = g_cancellable_new();
    auto pending = std::make_shared<Pending>();
    // The callback's share is handed over as a new heap pointer that `on_ready` deletes.
    start(cancellable, &on_ready, new std::shared_ptr<Pending>(pending));

    auto deadline = Clock::now() + timeout;
    bool cancelled = false;
    bool abandoned = false;
    while (!pending->done) {
        // Rounded up to whole milliseconds, so a fraction left still waits one tick instead of
        // looping with a zero timeout.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        // The first expiry cancels the call and grants `kCancelGrace` more. A second expiry can
        // only come after cancelling; it abandons the call and leaves `pending` to the callback's
        // share.
        if (left.count() <= 0) {
            if (cancelled) {
                abandoned = true;
                break;
            }
            g_cancellable_cancel(cancellable);
            cancelled = true;
            deadline = Clock::now() + kCancelGrace;
            continue;
        }
        // A throwaway timeout source bounds the blocking `g_main_context_iteration`, which
        // otherwise waits until some source is ready. It is destroyed after each pass, so no stale
        // timer fires in a later one.
        GSource* wake = g_timeout_source_new(static_cast<guint>(left.count()));
        g_source_set_callback(
            wake, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(wake, context);
        g_main_context_iteration(context, TRUE);
        g_source_destroy(wake);
        g_source_unref(wake);
    }
    // The thread default is popped before the possible throw, so it is restored on both exits.
    g_main_context_pop_thread_default(context);
    g_object_unref(cancellable);
    g_main_context_unref(context);
    if (abandoned) throw timed_out(what);
    // A call that ends after cancellation usually carries a cancellation error; this flag lets
    // callers report it as a timeout rather than as a failed call.
    pending->timed_out = cancelled;
    return pending;
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::chrono::milliseconds timeout) : timeout_(timeout) {}

std::string SecretServiceStore::do_read(const CredentialEntry& entry) {
    const auto attributes = entry_attributes(entry);
    const auto pending =
        run_bounded(timeout_, "lookup", [&](GCancellable* c, auto callback, gpointer data) {
            secret_password_lookupv(credential_schema(), attributes.get(), c, callback, data);
        });

    GErrorPtr error;
    // `pending->result` is set here, because `run_bounded` returns only once `done` is true. The
    // finish call returns a new SecretValue, or null with no error when nothing matched.
    const Value value(secret_password_lookup_binary_finish(pending->result, &error.error));
    if (error.error) {
        if (pending->timed_out) throw timed_out("lookup");
        throw CredentialError("the Secret Service lookup failed: " + error.message());
    }
    // A locked collection answers like a missing item.
    if (!value) throw CredentialError("no credential entry for this account, or it is locked");

    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Built by length so zero bytes survive; a null buffer gives the empty text.
    std::string secret(bytes ? bytes : "", bytes ? length : 0);
    if (!utf16_length(secret)) {
        // The refused bytes are overwritten before the string is freed, so they do not stay in
        // released memory.
        std::fill(secret.begin(), secret.end(), '\0');
        throw CredentialError("the stored credential is not valid UTF-8 text");
    }
    return secret;
}

void SecretServiceStore::do_write(const CredentialEntry& entry, std::string_view secret) {
    const auto attributes = entry_attributes(entry);
    // Stored by length, not as a C string: a secret holding U+0000 keeps every byte.
    const Value value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    const auto pending =
        run_bounded(timeout_, "store", [&](GCancellable* c, auto callback, gpointer data) {
            secret_password_storev_binary(credential_schema(), attributes.get(),
                                          SECRET_COLLECTION_DEFAULT, kItemLabel, value.get(), c,
                                          callback, data);
        });

    GErrorPtr error;
    // A false return sets `error`; a cancellation after the timeout is reported as the timeout,
    // not as a refusal.
    if (!secret_password_store_finish(pending->result, &error.error)) {
        if (pending->timed_out) throw timed_out("store");
        throw CredentialError("the Secret Service did not store the credential: " +
                              error.message());
    }
}

}  // namespace oru
