/*
 * Reads and writes minisign public keys and signature files, and checks signatures with
 * libsodium's Ed25519 and BLAKE2b. Parsing runs text through `file_text` and `lines_of`, decodes
 * each base64 line and checks its size before copying fixed offsets into the header's arrays: "Ed"
 * or "ED", the 8-byte key id at 2, the key or signature at 10. `sign` and `verify` mirror each
 * other: each signs the message or its 64-byte BLAKE2b hash, then a global signature over
 * signature ‖ trusted comment. Verification, key generation and signing first run `ensure_sodium`.
 */
#include "desktop/minisign.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <sodium.h>

#include "desktop/error.hpp"

namespace desktop::minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

void ensure_sodium() {
    // sodium_init returns 0 when it initialises and 1 when already initialised, so repeated calls
    // are harmless; only a negative result fails.
    if (sodium_init() < 0) throw Error("libsodium could not be initialised");
}

std::vector<std::uint8_t> from_base64(std::string_view text, const char* ignore) {
    // Room for the largest decoding plus slack: 56 base64 characters give 42 + 3 = 45 bytes; the
    // resize keeps only the decoded size.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t size = 0;
    // `ignore` lists characters skipped inside the text; with nullptr, as the key and signature
    // lines use, whitespace is an error.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), ignore, &size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        throw Error("not base64");
    out.resize(size);
    return out;
}

std::string to_base64(const std::uint8_t* bytes, std::size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// The text of a key or signature file: given as is, or as base64 of the file.
std::string file_text(std::string_view text, const char* what) {
    // Plain text is recognised by its first line; otherwise the whole text is decoded, whitespace
    // ignored, and must itself start with the untrusted comment.
    if (text.starts_with(kUntrusted)) return std::string(text);
    try {
        auto bytes = from_base64(text, " \t\r\n");
        std::string decoded(bytes.begin(), bytes.end());
        if (decoded.starts_with(kUntrusted)) return decoded;
    } catch (const Error&) {
    }
    throw Error(std::string("not a minisign ") + what);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A last line without "\n" still counts, and a trailing "\r" is dropped, so CRLF files read
    // the same.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

template <std::size_t N>
void copy_to(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& in,
             std::size_t offset) {
    // No bounds check: each caller checks the vector's size first, so offset + N stays inside it.
    std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
}

// minisign shows a key id as its little-endian number in upper-case hex.
std::string key_id_hex(const KeyId& id) {
    std::string out;
    char buf[3];
    // Walks from the last byte: id bytes 01 02 … 08 give "0807060504030201".
    for (std::size_t i = id.size(); i-- > 0;) {
        std::snprintf(buf, sizeof buf, "%02X", id[i]);
        out += buf;
    }
    return out;
}

}  // namespace

PublicKey parse_public_key(std::string_view text) {
    auto lines = lines_of(file_text(text, "public key"));
    if (lines.size() != 2) throw Error("not a minisign public key");
    std::vector<std::uint8_t> bytes;
    try {
        bytes = from_base64(lines[1], nullptr);
    } catch (const Error&) {
        throw Error("not a minisign public key");
    }
    // 42 bytes: "Ed", the 8-byte key id at offset 2 and the 32-byte key at offset 10.
    if (bytes.size() != 42 || bytes[0] != 'E' || bytes[1] != 'd')
        throw Error("not a minisign Ed25519 public key");
    PublicKey key;
    copy_to(key.key_id, bytes, 2);
    copy_to(key.key, bytes, 10);
    return key;
}

Signature parse_signature(std::string_view text) {
    auto lines = lines_of(file_text(text, "signature"));
    // Untrusted comment, signature line, trusted comment, global signature line.
    if (lines.size() != 4 || !lines[2].starts_with(kTrusted))
        throw Error("not a minisign signature");
    std::vector<std::uint8_t> sig, global;
    try {
        sig = from_base64(lines[1], nullptr);
        global = from_base64(lines[3], nullptr);
    } catch (const Error&) {
        throw Error("not a minisign signature");
    }
    // 74 bytes: "Ed" or "ED", the key id at 2 and the 64-byte signature at 10; the global line is
    // a bare 64-byte signature.
    if (sig.size() != 74 || global.size() != 64 || sig[0] != 'E' ||
        (sig[1] != 'd' && sig[1] != 'D'))
        throw Error("not a minisign Ed25519 signature");
    Signature s;
    s.prehashed = sig[1] == 'D';
    copy_to(s.key_id, sig, 2);
    copy_to(s.signature, sig, 10);
    // Kept without its prefix, as `verify` and `sign` cover it.
    s.trusted_comment = lines[2].substr(kTrusted.size());
    copy_to(s.global_signature, global, 0);
    return s;
}

Verdict verify(const PublicKey& key, const Signature& signature,
               std::span<const std::uint8_t> message) {
    ensure_sodium();
    // A key id mismatch is reported before any signature is checked.
    if (signature.key_id != key.key_id) return Verdict::OtherKey;
    // crypto_generichash_BYTES_MAX is 64, so a prehashed signature covers the 64-byte unkeyed
    // BLAKE2b digest.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    const std::uint8_t* signed_bytes = message.data();
    std::size_t signed_size = message.size();
    if (signature.prehashed) {
        crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
        signed_bytes = hash.data();
        signed_size = hash.size();
    }
    if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes, signed_size,
                                    key.key.data()) != 0)
        return Verdict::BadSignature;
    // Rebuilds signature ‖ trusted comment, the bytes `sign` covers with the global signature;
    // checked only after the message signature holds.
    std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                    key.key.data()) != 0)
        return Verdict::BadTrustedComment;
    return Verdict::Valid;
}

SecretKey::~SecretKey() {
    // Zeroes the secret bytes when the key goes; the key id is left.
    sodium_memzero(key.data(), key.size());
}

KeyPair generate_key_pair() {
    ensure_sodium();
    KeyPair pair;
    // One random id shared by both halves, so signatures made with the secret key carry the public
    // key's id.
    randombytes_buf(pair.secret_key.key_id.data(), pair.secret_key.key_id.size());
    pair.public_key.key_id = pair.secret_key.key_id;
    crypto_sign_keypair(pair.public_key.key.data(), pair.secret_key.key.data());
    return pair;
}

std::string public_key_text(const PublicKey& key) {
    std::vector<std::uint8_t> bytes{'E', 'd'};
    bytes.insert(bytes.end(), key.key_id.begin(), key.key_id.end());
    bytes.insert(bytes.end(), key.key.begin(), key.key.end());
    return std::string(kUntrusted) + "minisign public key " + key_id_hex(key.key_id) + "\n" +
           to_base64(bytes.data(), bytes.size()) + "\n";
}

std::string secret_key_text(const SecretKey& key) {
    std::vector<std::uint8_t> bytes{'E', 'd'};
    bytes.insert(bytes.end(), key.key_id.begin(), key.key_id.end());
    bytes.insert(bytes.end(), key.key.begin(), key.key.end());
    std::string text = std::string(kUntrusted) + "desktop-sign secret key " +
                       key_id_hex(key.key_id) + "\n" + to_base64(bytes.data(), bytes.size()) + "\n";
    // The plain bytes are zeroed after encoding; the returned text still carries the key.
    sodium_memzero(bytes.data(), bytes.size());
    return text;
}

SecretKey parse_secret_key(std::string_view text) {
    // Unlike a public key, only the plain text form is taken, with no base64-of-file fallback.
    auto lines = lines_of(std::string(text));
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
        throw Error("not a desktop-sign secret key");
    std::vector<std::uint8_t> bytes;
    try {
        bytes = from_base64(lines[1], nullptr);
    } catch (const Error&) {
        throw Error("not a desktop-sign secret key");
    }
    // 74 bytes: "Ed", the key id at 2 and libsodium's 64-byte secret key at 10.
    if (bytes.size() != 74 || bytes[0] != 'E' || bytes[1] != 'd')
        throw Error("not a desktop-sign secret key");
    SecretKey key;
    copy_to(key.key_id, bytes, 2);
    copy_to(key.key, bytes, 10);
    sodium_memzero(bytes.data(), bytes.size());
    return key;
}

std::string sign(const SecretKey& key, std::span<const std::uint8_t> message,
                 std::string_view trusted_comment, bool prehashed) {
    ensure_sodium();
    // A line break would split the comment, and parse_signature would no longer find four lines.
    if (trusted_comment.find_first_of("\r\n") != std::string_view::npos)
        throw Error("a trusted comment is one line");
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    const std::uint8_t* signed_bytes = message.data();
    std::size_t signed_size = message.size();
    if (prehashed) {
        crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
        signed_bytes = hash.data();
        signed_size = hash.size();
    }
    std::array<std::uint8_t, 64> sig{};
    crypto_sign_detached(sig.data(), nullptr, signed_bytes, signed_size, key.key.data());

    // The second byte marks prehashing, as parse_signature reads it back into `prehashed`.
    std::vector<std::uint8_t> line{'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), key.key_id.begin(), key.key_id.end());
    line.insert(line.end(), sig.begin(), sig.end());

    std::vector<std::uint8_t> global_message(sig.begin(), sig.end());
    global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
    std::array<std::uint8_t, 64> global{};
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(),
                         key.key.data());

    // Four lines, each ending in "\n", in the order parse_signature expects.
    return std::string(kUntrusted) + "signature from desktop-sign secret key\n" +
           to_base64(line.data(), line.size()) + "\n" + std::string(kTrusted) +
           std::string(trusted_comment) + "\n" + to_base64(global.data(), global.size()) + "\n";
}

std::string base64(std::string_view bytes) {
    // Reinterprets the string's chars as bytes for libsodium's encoder.
    return to_base64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace desktop::minisign
