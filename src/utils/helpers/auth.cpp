#include "utils/helpers/auth.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <optional>
#include <sstream>

#include "utils/helpers/credentials.hpp"
#include "utils/helpers/datetime.hpp"
#include "utils/json.hpp"
#include "utils/panic.hpp"

namespace oru {

std::string read_token(CredentialStore& store) {
    try {
        return store.read(credential_entry());
    } catch (...) {
        // A missing, unreadable or unreachable entry all mean "no session".
        return {};
    }
}

void store_token(CredentialStore& store, const std::string& new_token) {
    store.write(credential_entry(), new_token);
}

// --- the public key -----------------------------------------------------------------------

namespace {

struct OpenSslFree {
    void operator()(void* p) const { OPENSSL_free(p); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

std::shared_ptr<evp_pkey_st> own_key(EVP_PKEY* key) {
    return std::shared_ptr<evp_pkey_st>(key, [](EVP_PKEY* k) { EVP_PKEY_free(k); });
}

}  // namespace

RsaPublicKey RsaPublicKey::from_pem(std::string_view pem) {
    // OpenSSL queues an error for every refusal below; the thread's queue is left empty.
    struct ClearErrors {
        ~ClearErrors() { ERR_clear_error(); }
    } clear_errors;

    if (pem.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        fail("the public-key file is too large to hold a public key");
    }
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) fail("cannot read the public key: out of memory");

    char* raw_name = nullptr;
    char* raw_header = nullptr;
    unsigned char* raw_data = nullptr;
    long length = 0;
    if (!PEM_read_bio(bio.get(), &raw_name, &raw_header, &raw_data, &length)) {
        fail("the public-key file holds no PEM block");
    }
    const std::unique_ptr<char, OpenSslFree> name(raw_name);
    const std::unique_ptr<char, OpenSslFree> header(raw_header);
    const std::unique_ptr<unsigned char, OpenSslFree> data(raw_data);

    const std::string_view label(name.get());
    const unsigned char* cursor = data.get();
    EVP_PKEY* key = nullptr;
    if (label == "PUBLIC KEY") {
        key = d2i_PUBKEY(nullptr, &cursor, length);
    } else if (label == "RSA PUBLIC KEY") {
        key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &cursor, length);
    } else {
        fail("the public-key file holds a \"" + std::string(label) +
             "\" block, not an RSA public key");
    }
    if (!key) fail("the public-key file's \"" + std::string(label) + "\" block does not decode");
    auto owned = own_key(key);
    if (cursor != data.get() + length) {
        fail("the public-key file's key block has bytes after the key");
    }
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        fail("the public-key file holds a public key that is not an RSA key");
    }
    return RsaPublicKey(std::move(owned));
}

RsaPublicKey RsaPublicKey::from_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail("cannot open the public-key file " + file.string());
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) fail("cannot read the public-key file " + file.string());
    return from_pem(content.str());
}

// --- the token ----------------------------------------------------------------------------

namespace {

int base64url_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

// Unpadded base64url (RFC 7515), canonical: unused bits of the last character must be zero.
std::optional<std::string> base64url_decode(std::string_view text) {
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int value = base64url_value(c);
        if (value < 0) return std::nullopt;
        bits = ((bits << 6) | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    if (count > 0 && (bits & ((1u << count) - 1)) != 0) return std::nullopt;
    return out;
}

// A time claim: a non-negative JSON number of seconds, a fraction rounded to the nearest second.
// None for anything else.
std::optional<std::int64_t> seconds_claim(const Json& value) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        return n > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n < 0) return std::nullopt;
        return n;
    }
    if (value.is_number_float()) {
        const double x = value.get<double>();
        if (!(x >= 0.0)) return std::nullopt;
        const double rounded = std::round(x);
        if (rounded >= 9.2e18) return kMax;
        return static_cast<std::int64_t>(rounded);
    }
    return std::nullopt;
}

bool verify_rs256(const RsaPublicKey& key, std::string_view signed_part,
                  const std::string& signature) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const bool ok =
        ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
        EVP_DigestVerify(
            ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
            reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size()) == 1;
    ERR_clear_error();
    return ok;
}

// A decoded header or payload as a JSON object, read by the bounded reader; none when it is
// not one, nests too deep, holds a number out of range, or names one of `once` twice (a reader
// keeping only the last of two would pick one of them silently).
std::optional<Json> json_object(std::string_view text,
                                std::initializer_list<std::string_view> once = {}) {
    try {
        Json value = parse_json_text(text, once);
        if (!value.is_object()) return std::nullopt;
        return value;
    } catch (const Refusal&) {
        return std::nullopt;
    }
}

bool is_text_member(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string();
}

}  // namespace

AuthState verify_token(std::string_view token, const RsaPublicKey& key, std::int64_t now) {
    constexpr auto kInvalid = AuthState::InvalidToken;

    // 1. Three base64url parts; the header names RS256.
    const auto first_dot = token.find('.');
    if (first_dot == std::string_view::npos) return kInvalid;
    const auto second_dot = token.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos) return kInvalid;
    if (token.find('.', second_dot + 1) != std::string_view::npos) return kInvalid;
    const auto header_text = base64url_decode(token.substr(0, first_dot));
    const auto payload_text =
        base64url_decode(token.substr(first_dot + 1, second_dot - first_dot - 1));
    const auto signature = base64url_decode(token.substr(second_dot + 1));
    if (!header_text || !payload_text || !signature) return kInvalid;
    const auto header = json_object(*header_text);
    if (!header) return kInvalid;
    const auto alg = header->find("alg");
    if (alg == header->end() || !alg->is_string() ||
        alg->get_ref<const std::string&>() != "RS256") {
        return kInvalid;
    }

    // 2. The signature over the first two parts, as they stand in the token.
    if (!verify_rs256(key, token.substr(0, second_dot), *signature)) return kInvalid;

    // 3. The members the program needs.
    const auto payload = json_object(*payload_text, {"userId", "clientType"});
    if (!payload || !is_text_member(*payload, "userId") ||
        !is_text_member(*payload, "clientType")) {
        return kInvalid;
    }

    // 4. "exp" is required.
    const auto exp_member = payload->find("exp");
    const auto exp = exp_member == payload->end() ? std::nullopt : seconds_claim(*exp_member);
    if (!exp) return kInvalid;

    // 5. Expiry, with leeway: an "exp" of exactly now - 60 still passes.
    if (*exp < now - kTokenLeewaySeconds) return AuthState::ExpiredToken;

    // A token that is not valid yet (same leeway) is no session either. An "nbf" that is not a
    // time cannot show that the token is valid now.
    if (const auto nbf_member = payload->find("nbf"); nbf_member != payload->end()) {
        const auto nbf = seconds_claim(*nbf_member);
        if (!nbf || *nbf > now + kTokenLeewaySeconds) return kInvalid;
    }

    // 6. No audience is accepted.
    if (payload->contains("aud")) return kInvalid;

    return AuthState::Authenticated;
}

AuthState check_token(const std::filesystem::path& public_key_file, std::string_view token) {
    if (token.empty()) return AuthState::Unauthenticated;
    const auto key = RsaPublicKey::from_file(public_key_file);
    const auto now =
        std::chrono::floor<std::chrono::seconds>(clock::now().time_since_epoch()).count();
    return verify_token(token, key, now);
}

}  // namespace oru
