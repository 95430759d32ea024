// The session token's parser and check, on any bytes:
//
//   "\x01" HEADER "\0" PAYLOAD: a token made of these two JSON texts and signed with the key
//                    the check knows, so that the payload's members and claims are reached;
//   "\x02" PEM:      a public-key file's text (`RsaPublicKey::from_pem`);
//   anything else:   the token as it stands, checked against the key file (`check_token`)
//                    and verified at a fixed time.
//
// A check answers one of the four states and throws nothing; a key file that is not an RSA
// public key is a `Failure`, nothing else.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "utils/helpers/auth.hpp"
#include "utils/panic.hpp"

namespace {

constexpr std::int64_t kNow = 1'800'000'000;

struct Keys {
    EVP_PKEY* secret = nullptr;
    std::filesystem::path public_file;
    std::unique_ptr<oru::RsaPublicKey> public_key;
};

// The temporary folder of the key file, removed when the run ends (a crash leaves it).
char g_folder[] = "/tmp/oru-fuzz-token-XXXXXX";

void remove_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

const Keys& keys() {
    static const Keys* k = [] {
        auto* out = new Keys;
        out->secret = EVP_RSA_gen(1024);  // small: the key is signed with on every input
        if (!out->secret) std::abort();
        BIO* bio = BIO_new(BIO_s_mem());
        if (!PEM_write_bio_PUBKEY(bio, out->secret)) std::abort();
        char* pem = nullptr;
        const long size = BIO_get_mem_data(bio, &pem);
        const std::string text(pem, static_cast<std::size_t>(size));
        BIO_free(bio);
        char* folder = g_folder;
        if (!mkdtemp(folder)) std::abort();
        std::atexit(remove_folder);
        out->public_file = std::filesystem::path(folder) / "auth-public-key.pem";
        std::ofstream(out->public_file) << text;
        out->public_key = std::make_unique<oru::RsaPublicKey>(oru::RsaPublicKey::from_pem(text));
        return out;
    }();
    return *k;
}

std::string base64url(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const unsigned char c : bytes) {
        bits = (bits << 8) | c;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += kDigits[(bits >> count) & 63];
        }
    }
    if (count > 0) out += kDigits[(bits << (6 - count)) & 63];
    return out;
}

std::string signed_token(std::string_view header, std::string_view payload) {
    std::string token = base64url(header) + "." + base64url(payload);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::size_t size = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, keys().secret) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &size,
                       reinterpret_cast<const unsigned char*>(token.data()), token.size()) != 1) {
        std::abort();
    }
    std::string signature(size, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(token.data()), token.size()) != 1) {
        std::abort();
    }
    signature.resize(size);
    return token + "." + base64url(signature);
}

void check_state(oru::AuthState state) {
    switch (state) {
        case oru::AuthState::Unauthenticated:
        case oru::AuthState::Authenticated:
        case oru::AuthState::InvalidToken:
        case oru::AuthState::ExpiredToken:
            return;
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Keys& k = keys();
    if (input.starts_with('\x01')) {
        const auto rest = input.substr(1);
        const auto split = rest.find('\0');
        if (split == std::string_view::npos) return 0;
        const auto token = signed_token(rest.substr(0, split), rest.substr(split + 1));
        check_state(oru::verify_token(token, *k.public_key, kNow));
    } else if (input.starts_with('\x02')) {
        try {
            (void)oru::RsaPublicKey::from_pem(input.substr(1));
        } catch (const oru::Failure&) {
        }
    } else {
        const auto state = oru::verify_token(input, *k.public_key, kNow);
        check_state(state);
        const auto checked = oru::check_token(k.public_file, input);
        check_state(checked);
        // Only the expiry and the start of validity depend on the time.
        if (input.empty() != (checked == oru::AuthState::Unauthenticated)) std::abort();
        if (state == oru::AuthState::InvalidToken && checked == oru::AuthState::Authenticated) {
            std::abort();
        }
    }
    return 0;
}
