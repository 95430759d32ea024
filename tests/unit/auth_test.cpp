// The session state that `app_data` derives from the stored token, with keys and tokens made
// here: an RSA key pair generated per run (no private key is ever committed).
#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "app_fixture.hpp"
#include "log_capture.hpp"
#include "utils/helpers/auth.hpp"
#include "utils/helpers/datetime.hpp"
#include "utils/panic.hpp"

namespace oru {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Uses OpenSSL's one-call generator. With a param, such as the curve name "P-256" for "EC", that
// text is passed on; otherwise a 2048-bit size is passed for RSA. A null result throws, and the
// returned handle frees the key.
Key generate(const char* type, const char* param) {
    EVP_PKEY* key = param ? EVP_PKEY_Q_keygen(nullptr, nullptr, type, param)
                          : EVP_PKEY_Q_keygen(nullptr, nullptr, type, size_t{2048});
    if (!key) throw std::runtime_error("key generation failed");
    return {key, &EVP_PKEY_free};
}

// Each key is made on first use and kept for the whole process, so every token in a run is signed
// by the same platform key. The stranger key is a second, unrelated RSA key whose signatures the
// platform key must not verify.
const EVP_PKEY* platform_key() {
    static const Key key = generate("RSA", nullptr);
    return key.get();
}
const EVP_PKEY* stranger_key() {
    static const Key key = generate("RSA", nullptr);
    return key.get();
}

// Copies the bytes written so far into a memory BIO. The BIO still owns its buffer, so the text
// must be taken before the BIO is freed.
std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(n));
}

// The public half as SubjectPublicKeyInfo PEM, the "BEGIN PUBLIC KEY" form that the fixture writes
// as the key file by default.
std::string spki_pem(const EVP_PKEY* key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), const_cast<EVP_PKEY*>(key));
    return bio_text(bio.get());
}

// The same RSA public key in PKCS#1 form. i2d_PublicKey gives the DER of the bare RSA key, which
// is wrapped in PEM under the "RSA PUBLIC KEY" label; the DER buffer is freed once it has been
// written.
std::string pkcs1_pem(const EVP_PKEY* key) {
    unsigned char* der = nullptr;
    const int n = i2d_PublicKey(const_cast<EVP_PKEY*>(key), &der);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio(bio.get(), "RSA PUBLIC KEY", "", der, n);
    OPENSSL_free(der);
    return bio_text(bio.get());
}

// Base64url without padding, as tokens use it. Each three input bytes become four characters, and
// a tail of one or two bytes becomes two or three characters. So 4 bytes give 4 + 2 = 6 characters
// and 5 bytes give 4 + 3 = 7, never with an "=".
std::string b64url(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    // Packs three bytes into a 24-bit value and emits its four 6-bit groups, starting from the
    // high end.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // The missing low bytes count as zero, so the last character carries the tail's remaining bits
    // filled out with zeros.
    if (rest == 1) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (rest == 2) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

// Signs with SHA-256 under OpenSSL's default padding for an RSA key. The first EVP_DigestSign,
// given a null buffer, only reports the largest signature size. The second call writes the
// signature, and the resize trims it to the length actually written.
std::string rs256(const EVP_PKEY* key, std::string_view data) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, const_cast<EVP_PKEY*>(key));
    std::size_t n = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    EVP_DigestSign(ctx.get(), nullptr, &n, bytes, data.size());
    std::string sig(n, '\0');
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &n, bytes, data.size());
    sig.resize(n);
    return sig;
}

// Header and payload are given as JSON texts, so that malformed and duplicate members can be
// written as they are.
std::string sign(std::string_view payload, const EVP_PKEY* key = platform_key(),
                 std::string_view header = R"({"alg":"RS256","typ":"JWT"})") {
    // Compact form: the signature covers the encoded header, a dot and the encoded payload.
    // Changing any encoded byte of either part therefore breaks it.
    const std::string signed_part = b64url(header) + "." + b64url(payload);
    return signed_part + "." + b64url(rs256(key, signed_part));
}

constexpr std::int64_t kNow = 1'800'000'000;  // the tests' fixed clock, in whole seconds

// Adds the comma only when both the ids and extra members are present. claims("") gives
// {"userId":"u-1","clientType":"Lab"}, and claims(x, false) gives {x}.
std::string claims(const std::string& extra, bool with_ids = true) {
    std::string out = "{";
    if (with_ids) out += R"("userId":"u-1","clientType":"Lab")";
    if (with_ids && !extra.empty()) out += ",";
    return out + extra + "}";
}
// A single member text without braces, for example exp_at(5) gives "exp":5, meant to be passed
// into claims.
std::string exp_at(std::int64_t seconds) {
    return "\"exp\":" + std::to_string(seconds);
}

// Each test starts with the platform key written as the key file and the clock fixed at kNow by
// time_, which lives as long as the fixture.
class AppDataTest : public test_support::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        write_key(spki_pem(platform_key()));
    }
    // Opens with truncation, so each write replaces the whole file.
    void write_key(const std::string& text) {
        std::ofstream(paths().public_key_file, std::ios::binary | std::ios::trunc) << text;
    }
    // Stores through the set_token command, as the interface does, rather than writing the store
    // directly.
    void store(const std::string& token) {
        ASSERT_TRUE(call("set_token", Json{{"newToken", token}}).ok);
    }
    // The state `app_data` answers for `token`, checking that the reply carries that token.
    std::string state_of(const std::string& token) {
        store(token);
        const auto reply = ok("app_data");
        EXPECT_EQ(reply.value("token", "<none>"), token);
        return reply.value("auth", "<none>");
    }

    clock::FixedTime time_{std::chrono::system_clock::time_point(std::chrono::seconds(kNow))};
};

// Comparing the raw payload as well as the parsed JSON also fixes the member order and the absence
// of whitespace in the reply text.
TEST_F(AppDataTest, FreshInstallationAnswersEmptyTokenUnauthenticatedAndEnglish) {
    EXPECT_EQ(ok("app_data"),
              Json::parse(R"({"token":"","auth":"Unauthenticated","locale":"en"})"));
    EXPECT_EQ(call("app_data").payload, R"({"token":"","auth":"Unauthenticated","locale":"en"})");
}

TEST_F(AppDataTest, TokenTable) {
    const std::string valid = claims(exp_at(kNow + 3600));
    // An unsigned token: the header names no usable algorithm and the signature part after the
    // last dot is empty.
    const std::string alg_none = b64url(R"({"alg":"none"})") + "." + b64url(valid) + ".";
    // HMAC-SHA256 keyed with the PEM text of the public key. A verifier that accepted HS256 with
    // the key file as its secret would authenticate this token, and the table expects
    // InvalidToken.
    const std::string hs256 = [&] {
        const std::string header = b64url(R"({"alg":"HS256","typ":"JWT"})");
        const std::string signed_part = header + "." + b64url(valid);
        const std::string secret = spki_pem(platform_key());  // the key-confusion attempt
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
             reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(), mac,
             &n);
        return signed_part + "." + b64url(std::string(reinterpret_cast<char*>(mac), n));
    }();
    // Keeps the genuine header and signature and splices a different payload between the first and
    // second dots, so only the signature check can refuse it.
    const std::string changed_payload = [&] {
        const std::string token = sign(valid);
        const auto first = token.find('.');
        const auto second = token.find('.', first + 1);
        return token.substr(0, first + 1) +
               b64url(R"({"userId":"admin","clientType":"Lab","exp":)" +
                      std::to_string(kNow + 3600) + "}") +
               token.substr(second);
    }();

    struct Case {
        const char* what;
        std::string token;
        const char* state;
    };
    // The rows fix a 60 s leeway on exp: kNow - 60 passes and kNow - 61 is expired. The fractional
    // rows show exp is rounded to the nearest second: kNow - 61 + 0.6 = kNow - 60.4 becomes kNow -
    // 60 and passes, while kNow - 60.6 becomes kNow - 61 and expires. Expiry outranks an aud
    // member but not a missing id, and nbf gets the same 60 s leeway.
    const Case cases[] = {
        {"valid", sign(valid), "Authenticated"},
        {"exp 30 s ago", sign(claims(exp_at(kNow - 30))), "Authenticated"},
        {"exp exactly 60 s ago", sign(claims(exp_at(kNow - 60))), "Authenticated"},
        {"exp 61 s ago", sign(claims(exp_at(kNow - 61))), "ExpiredToken"},
        {"exp 60.4 s ago rounds up to 60",
         sign(claims("\"exp\":" + std::to_string(kNow - 61) + ".6")), "Authenticated"},
        {"exp 60.6 s ago rounds down to 61",
         sign(claims("\"exp\":" + std::to_string(kNow - 61) + ".4")), "ExpiredToken"},
        {"exp beyond 64 bits", sign(claims(R"("exp":1e300)")), "Authenticated"},
        {"no exp", sign(claims("")), "InvalidToken"},
        {"negative exp", sign(claims(R"("exp":-5)")), "InvalidToken"},
        {"exp as text", sign(claims("\"exp\":\"" + std::to_string(kNow + 3600) + "\"")),
         "InvalidToken"},
        {"exp null", sign(claims(R"("exp":null)")), "InvalidToken"},
        {"HS256 with the public key as secret", hs256, "InvalidToken"},
        {"alg none", alg_none, "InvalidToken"},
        {"signed by another key", sign(valid, stranger_key()), "InvalidToken"},
        {"changed payload", changed_payload, "InvalidToken"},
        {"header without alg", sign(valid, platform_key(), R"({"typ":"JWT"})"), "InvalidToken"},
        {"header not an object", sign(valid, platform_key(), R"(["RS256"])"), "InvalidToken"},
        {"alg in other case", sign(valid, platform_key(), R"({"alg":"rs256"})"), "InvalidToken"},
        {"aud", sign(claims(exp_at(kNow + 3600) + R"(,"aud":"lab")")), "InvalidToken"},
        {"aud null", sign(claims(exp_at(kNow + 3600) + R"(,"aud":null)")), "InvalidToken"},
        {"expired and aud", sign(claims(exp_at(kNow - 61) + R"(,"aud":"lab")")), "ExpiredToken"},
        {"no userId", sign(R"({"clientType":"Lab","exp":)" + std::to_string(kNow + 3600) + "}"),
         "InvalidToken"},
        {"no clientType", sign(R"({"userId":"u-1","exp":)" + std::to_string(kNow + 3600) + "}"),
         "InvalidToken"},
        {"expired and no userId",
         sign(R"({"clientType":"Lab","exp":)" + std::to_string(kNow - 61) + "}"), "InvalidToken"},
        {"userId twice", sign(claims(R"("userId":"u-2",)" + exp_at(kNow + 3600))), "InvalidToken"},
        {"clientType twice", sign(claims(R"("clientType":"X",)" + exp_at(kNow + 3600))),
         "InvalidToken"},
        {"userId a number",
         sign(R"({"userId":7,"clientType":"Lab","exp":)" + std::to_string(kNow + 3600) + "}"),
         "InvalidToken"},
        {"clientType null",
         sign(R"({"userId":"u-1","clientType":null,"exp":)" + std::to_string(kNow + 3600) + "}"),
         "InvalidToken"},
        {"userId nested only",
         sign(R"({"clientType":"Lab","x":{"userId":"u"},"exp":)" + std::to_string(kNow + 3600) +
              "}"),
         "InvalidToken"},
        {"payload an array", sign(R"(["userId","clientType"])"), "InvalidToken"},
        {"nbf in the past",
         sign(claims(exp_at(kNow + 3600) + ",\"nbf\":" + std::to_string(kNow - 10))),
         "Authenticated"},
        {"nbf within the leeway",
         sign(claims(exp_at(kNow + 3600) + ",\"nbf\":" + std::to_string(kNow + 60))),
         "Authenticated"},
        {"nbf in the future",
         sign(claims(exp_at(kNow + 3600) + ",\"nbf\":" + std::to_string(kNow + 61))),
         "InvalidToken"},
        {"nbf not a time", sign(claims(exp_at(kNow + 3600) + R"(,"nbf":"soon")")), "InvalidToken"},
        {"iss and sub arbitrary",
         sign(claims(exp_at(kNow + 3600) + R"(,"iss":"anyone","sub":"x")")), "Authenticated"},
        {"a word", "garbage", "InvalidToken"},
        {"two parts", "abc.def", "InvalidToken"},
        {"four parts", sign(valid) + ".x", "InvalidToken"},
        {"padded base64", sign(valid) + "=", "InvalidToken"},
        {"not base64url", "a+b.c/d.e", "InvalidToken"},
        {"three empty parts", "..", "InvalidToken"},
    };
    // Each case stores its token over the previous one, so no case depends on the token of an
    // earlier row.
    for (const auto& c : cases) {
        EXPECT_EQ(state_of(c.token), c.state) << c.what;
    }
}

// Header and payload are read by the bounded JSON reader: what it refuses is no session, and
// nothing of it ends the process. Checked on the verification itself, since the stored token is
// too short to nest past the reader's depth limit.
TEST(TokenCheck, HostileTokenTextsAreInvalid) {
    // Calls verify_token with the key and the time passed in directly, leaving out the stored
    // token and the command.
    const auto key = RsaPublicKey::from_pem(spki_pem(platform_key()));
    const std::string exp = exp_at(kNow + 3600);
    // Builds that many arrays, each inside the previous one: nested(2) gives "[[]]".
    const auto nested = [](std::size_t levels) {
        return std::string(levels, '[') + std::string(levels, ']');
    };
    const auto with_member = [&](const std::string& member) { return claims(exp + "," + member); };
    const std::string valid_header = R"({"alg":"RS256","typ":"JWT"})";
    struct Case {
        const char* what;
        std::string token;
        AuthState state;
    };
    constexpr auto kAuthenticated = AuthState::Authenticated;
    constexpr auto kInvalid = AuthState::InvalidToken;
    const Case cases[] = {
        // The outermost object is one level: 511 arrays inside it reach the limit.
        {"payload nested to the depth limit",
         sign(with_member("\"x\":" + nested(kJsonDepthLimit - 1))), kAuthenticated},
        {"payload nested one level deeper", sign(with_member("\"x\":" + nested(kJsonDepthLimit))),
         kInvalid},
        {"payload nested 100,000 levels", sign(with_member("\"x\":" + nested(100'000))), kInvalid},
        {"header nested one level deeper",
         sign(claims(exp), platform_key(),
              R"({"alg":"RS256","x":)" + nested(kJsonDepthLimit) + "}"),
         kInvalid},
        {"exp out of a double's range", sign(claims(R"("exp":1e400)")), kInvalid},
        {"another member out of range", sign(with_member(R"("n":-1e999)")), kInvalid},
        {"header number out of range",
         sign(claims(exp), platform_key(), R"({"alg":"RS256","kid":1e400})"), kInvalid},
        {"payload with trailing characters", sign(claims(exp) + " x"), kInvalid},
        {"two payload objects", sign(claims(exp) + claims(exp)), kInvalid},
        {"header with trailing characters", sign(claims(exp), platform_key(), valid_header + "]"),
         kInvalid},
        {"payload cut short", sign(claims(exp).substr(0, 20)), kInvalid},
        {"NUL byte inside the payload", sign(claims(exp) + std::string(1, '\0')), kInvalid},
        {"raw NUL inside a text", sign(with_member(std::string("\"n\":\"a") + '\0' + "b\"")),
         kInvalid},
        {"invalid UTF-8 in a text", sign(with_member("\"n\":\"\xC3\x28\"")), kInvalid},
        {"payload empty", sign(""), kInvalid},
        {"payload a bare number", sign("1e400"), kInvalid},
        {"userId twice with the same text", sign(claims(R"("userId":"u-1",)" + exp)), kInvalid},
        // Only the two ids must be single; any other member given twice keeps its last value.
        {"exp twice, the last one valid", sign(claims(exp_at(kNow - 3600) + "," + exp)),
         kAuthenticated},
        {"exp twice, the last one expired", sign(claims(exp + "," + exp_at(kNow - 3600))),
         AuthState::ExpiredToken},
        {"userId twice in a nested object", sign(with_member(R"("x":{"userId":1,"userId":2})")),
         kAuthenticated},
    };
    // Compares AuthState values directly, not the reply text that app_data would give.
    for (const auto& c : cases) {
        EXPECT_EQ(verify_token(c.token, key, kNow), c.state) << c.what;
    }
}

// Cutting to whole seconds makes the current time kNow, so an exp of kNow - 60 is exactly 60 s
// ago. Rounding the extra 0.9 s up would give 61 s and an expired token. The expectation relies on
// later being the clock app_data reads while it lives.
TEST_F(AppDataTest, CurrentTimeIsCutToTheSecondBeforeTheExpiryCheck) {
    // 0.9 s after kNow, an "exp" of kNow - 60 is still exactly at the leeway's edge.
    clock::FixedTime later(std::chrono::system_clock::time_point(std::chrono::seconds(kNow)) +
                           std::chrono::milliseconds(900));
    EXPECT_EQ(state_of(sign(claims(exp_at(kNow - 60)))), "Authenticated");
}

// The token is stored once at kNow. Moving the clock to kNow + 161 puts exp 61 s in the past, one
// second beyond the leeway, with nothing new stored.
TEST_F(AppDataTest, StoredTokenTurnsExpiredByTheClockAlone) {
    const std::string token = sign(claims(exp_at(kNow + 100)));
    EXPECT_EQ(state_of(token), "Authenticated");
    clock::FixedTime later(std::chrono::system_clock::time_point(std::chrono::seconds(kNow + 161)));
    EXPECT_EQ(ok("app_data").value("auth", ""), "ExpiredToken");
}

// A key file in PKCS#1 form must verify the same token as the SubjectPublicKeyInfo form.
TEST_F(AppDataTest, AcceptsAPkcs1KeyFile) {
    write_key(pkcs1_pem(platform_key()));
    EXPECT_EQ(state_of(sign(claims(exp_at(kNow + 3600)))), "Authenticated");
}

// The token is stored before the loop, so every case reaches key loading. A stored token with a
// missing, unreadable, non-RSA or truncated key must fail the command with kCommandFailedText
// instead of reporting a session state.
TEST_F(AppDataTest, UnusableKeyFileWithAStoredTokenFailsTheCall) {
    store(sign(claims(exp_at(kNow + 3600))));
    const std::string csr =
        "-----BEGIN CERTIFICATE REQUEST-----\nMIIBAjCBqQIBADAPMQ0wCwYDVQQDDARvcnUA\n"
        "-----END CERTIFICATE REQUEST-----\n";
    // A well-formed public key of the wrong type: EC on curve P-256.
    const auto ec_key = generate("EC", "P-256");
    struct Case {
        const char* what;
        std::optional<std::string> content;  // none: no file
    };
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"text without PEM", "not a key\n"},
        {"certificate request", csr},
        {"EC public key", spki_pem(ec_key.get())},
        {"truncated RSA key",
         spki_pem(platform_key()).substr(0, 200) + "\n-----END PUBLIC KEY-----\n"},
    };
    for (const auto& c : cases) {
        // Removing the file first leaves the "missing" row with no file and keeps each row's file
        // independent of the previous row.
        std::filesystem::remove(paths().public_key_file);
        if (c.content) write_key(*c.content);
        const auto out = call("app_data");
        EXPECT_FALSE(out.ok) << c.what;
        EXPECT_EQ(out.payload, kCommandFailedText) << c.what;
    }
}

// With an empty stored token no key file is needed: the answer is Unauthenticated even though the
// file is gone.
TEST_F(AppDataTest, EmptyTokenNeedsNoKeyFile) {
    std::filesystem::remove(paths().public_key_file);
    store("");
    EXPECT_EQ(ok("app_data").value("auth", ""), "Unauthenticated");
}

// The panic hook is installed before the failing call, so whatever the failure records reaches the
// capture. Each record is then searched for the start of the token and for the userId text "u-1".
TEST_F(AppDataTest, FailureRecordNamesNeitherTokenNorPayload) {
    install_panic_hook();
    test_support::LogCapture capture;
    const std::string token = sign(claims(exp_at(kNow + 3600)));
    store(token);
    std::filesystem::remove(paths().public_key_file);
    EXPECT_FALSE(call("app_data").ok);
    const auto records = capture.records();
    ASSERT_FALSE(records.empty());
    for (const auto& r : records) {
        // The first 20 characters lie inside the encoded header, so this still finds the token's
        // text when only its beginning is logged.
        EXPECT_EQ(r.text.find(token.substr(0, 20)), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find("u-1"), std::string::npos) << r.text;
    }
}

}  // namespace
}  // namespace oru
