// Signatures of update packages in the minisign format: Ed25519 through libsodium, public keys
// and signature files as minisign writes them, both the plain ("Ed") and the prehashed ("ED",
// BLAKE2b-512 of the file) variants. Verification is what the application needs; key pairs and
// signing serve the signing tool and the tests, whose secret keys stay in build or temporary
// folders.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace desktop::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

// A minisign public key: its two-line text ("untrusted comment: …", then the key line) or the
// base64 of that text. Throws desktop::Error when it is neither.
PublicKey parse_public_key(std::string_view text);

struct Signature {
    bool prehashed = false;  // "ED": the signature covers BLAKE2b-512 of the message
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};  // covers signature ‖ trusted comment
};

// A minisign signature file: its four-line text or the base64 of that text. Throws
// desktop::Error when it is neither.
Signature parse_signature(std::string_view text);

enum class Verdict {
    Valid,
    OtherKey,           // made with a key whose id is not the public key's
    BadSignature,       // the message (or its hash) does not match
    BadTrustedComment,  // the trusted comment was changed
};

Verdict verify(const PublicKey& key, const Signature& signature,
               std::span<const std::uint8_t> message);

// --- making keys and signatures -------------------------------------------------------------

struct SecretKey {
    KeyId key_id{};
    std::array<std::uint8_t, 64> key{};  // libsodium's Ed25519 secret key (seed ‖ public key)
    ~SecretKey();
};

struct KeyPair {
    PublicKey public_key;
    SecretKey secret_key;
};

KeyPair generate_key_pair();

// The public key file's text, as minisign writes it.
std::string public_key_text(const PublicKey& key);

// The secret key in this tool's own form (not minisign's encrypted one): an untrusted comment
// line, then base64 of "Ed" ‖ key id ‖ secret key. Never meant for a repository.
std::string secret_key_text(const SecretKey& key);
SecretKey parse_secret_key(std::string_view text);

// A signature file's text for `message`; the trusted comment must be one line.
std::string sign(const SecretKey& key, std::span<const std::uint8_t> message,
                 std::string_view trusted_comment, bool prehashed = true);

// Standard base64 with padding, as the update endpoint carries signatures and keys.
std::string base64(std::string_view bytes);

}  // namespace desktop::minisign
