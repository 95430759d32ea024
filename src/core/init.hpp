// The start-up that prepares everything the commands need, once per start: folders, database
// file and pool, schema, the public key that verifies session tokens, the credential-store
// entry of the session token, and the registered `AppState`.
//
// A failure is either fatal (an exception escapes `init`) or one of two warnings shown through
// `App::warn` without waiting, after which the start goes on.
#pragma once

#include <string>
#include <string_view>

#include "core/state.hpp"
#include "utils/helpers/http.hpp"

namespace oru {

inline constexpr std::string_view kDatabaseWarning =
    "There were an issue with the database. Please contact support.";
inline constexpr std::string_view kFilesDeletedWarning =
    "Important files have been deleted. Please contact support.";

struct InitOptions {
    std::string api_base = ORU_API_URL;  // the platform's address, no trailing slash
    http::Getter get = [](const std::string& url) { return http::get(url); };
};

// The platform's base address followed directly by `path`.
std::string api_url(std::string_view api_base, std::string_view path);

// True when `pem` holds an RSA public key (SPKI "PUBLIC KEY" or PKCS#1 "RSA PUBLIC KEY").
bool is_rsa_public_key_pem(std::string_view pem);

// When the public-key file is missing: probes "/ping", then downloads "/auth-public-key".
// Only a 2xx answer holding an RSA public key is kept: written to a temporary file, renamed
// into place and made read-only, so a broken download never leaves a key file behind.
void ensure_public_key(const App& app, const InitOptions& options);

// Gives the session token's credential entry a value when it cannot be read (none stored, a
// value that is not text, a store that fails): the empty text. A failing write is fatal.
void ensure_token_entry(const App& app);

void init(App& app, const InitOptions& options = {});

}  // namespace oru
