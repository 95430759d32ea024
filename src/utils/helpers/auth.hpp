// The session token: its place in the credential store (`read_token`, `store_token`) and its
// verification against the platform's public key (`check_token`).
//
// A token is a compact JWS signed with RS256. It is `Authenticated` when, in this order, its
// header names RS256, its signature verifies, its payload carries the texts `userId` and
// `clientType` (once each), it carries "exp", it has not expired (60 s of leeway), it is already
// valid ("nbf", same leeway) and it carries no "aud". A refusal at the expiry step is
// `ExpiredToken`; any other refusal is `InvalidToken`. Tokens never reach a log or an error text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "utils/types.hpp"

struct evp_pkey_st;

namespace oru {

class CredentialStore;

// The session token stored in `store`; "" when there is none or it cannot be read. Never fails.
std::string read_token(CredentialStore& store);

// Stores `new_token` unchanged (the empty text included) in place of the stored one. A store
// that refuses (a token too long for the entry, no Secret Service) fails the call, and the
// stored token stays.
void store_token(CredentialStore& store, const std::string& new_token);

// An RSA public key in PEM form: a SubjectPublicKeyInfo block ("PUBLIC KEY") or a PKCS#1 block
// ("RSA PUBLIC KEY"). Anything else fails with `Failure`.
class RsaPublicKey {
  public:
    static RsaPublicKey from_pem(std::string_view pem);
    static RsaPublicKey from_file(const std::filesystem::path& file);

    evp_pkey_st* get() const { return key_.get(); }

  private:
    explicit RsaPublicKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}
    std::shared_ptr<evp_pkey_st> key_;
};

inline constexpr std::int64_t kTokenLeewaySeconds = 60;

// The state of a non-empty `token` at `now` (whole seconds since 1970-01-01T00:00:00Z).
AuthState verify_token(std::string_view token, const RsaPublicKey& key, std::int64_t now);

// The state of `token`: `Unauthenticated` for the empty text, without touching the key file;
// otherwise verified with the key in `public_key_file` at the current time. A key file that
// is missing, unreadable or holds no RSA public key fails with `Failure`.
AuthState check_token(const std::filesystem::path& public_key_file, std::string_view token);

}  // namespace oru
