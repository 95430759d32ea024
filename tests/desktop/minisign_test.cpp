/*
 * Tests desktop::minisign: parsing public keys and signatures from their text or base64 form,
 * verifying signatures made by the minisign tool and by this signer, and the verdict each single
 * kind of tampering gets. The tool-made fixtures hold the parser and verifier to the real format.
 * Generated key pairs cover both signing variants and the secret-key text round trip. Every text
 * that is not in the format, and every comment that cannot be signed, must throw desktop::Error
 * rather than return a result.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop/error.hpp"
#include "desktop/minisign.hpp"

namespace {

namespace ms = desktop::minisign;

// Takes the text's bytes without a terminating zero, so a trailing newline in a fixture stays part
// of the message.
std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// Made once with the minisign tool itself (0.11; its secret key was thrown away), so that the
// verifier is held to the real format and not only to our own signer.
constexpr const char* kToolPublicKey =
    "untrusted comment: minisign public key E7A869F77C6C1373\n"
    "RWRzE2x892mo50bVuxn1bwczw/Sd1jEoaJFfJjJcGnvTv47vFvx0NuOE\n";
// The final newline is part of the signed bytes.
constexpr const char* kToolMessage = "app update package\n";
constexpr const char* kToolPrehashed =
    "untrusted comment: signature from minisign secret key\n"
    "RURzE2x892mo58G3fXGHbfzjFlvT4yTll040KloA56o4vrId1gY/Ca8xSWcuEpqZuMvByJ/"
    "M2VDdYwfnBUI6GYVHKOCjKWoyvQE=\n"
    "trusted comment: made by minisign\n"
    "c3dKYB5x3RcDw/i5fH2s4n2BlPjLyJQ/9QxpNuhPcgIcEYuL6Z48DpNsJfh7h5r+/6fZyWAdIT2FBN62O943Aw==\n";
constexpr const char* kToolLegacy =
    "untrusted comment: signature from minisign secret key\n"
    "RWRzE2x892mo5ylUnatB5qebFe2kTzsy0uFjn0fMUGXeV+LQl7yg8aRM2l6U3Wl66bpwtv2NZcJAR7JkbCQTKoXIby"
    "J45hl0SAw=\n"
    "trusted comment: legacy by minisign\n"
    "hC9bcLa2QhlzGAhHT7FfOtyuydIAoM84g/63aRqb9hwzJxrXFuzRaVq97nmo/eYOup6WEsno4q1thSKa8AbzBQ==\n";

TEST(Minisign, VerifiesSignaturesMadeByTheMinisignTool) {
    auto key = ms::parse_public_key(kToolPublicKey);
    auto message = bytes_of(kToolMessage);
    auto prehashed = ms::parse_signature(kToolPrehashed);
    EXPECT_TRUE(prehashed.prehashed);
    EXPECT_EQ(prehashed.trusted_comment, "made by minisign");
    EXPECT_EQ(ms::verify(key, prehashed, message), ms::Verdict::Valid);
    auto legacy = ms::parse_signature(kToolLegacy);
    EXPECT_FALSE(legacy.prehashed);
    EXPECT_EQ(ms::verify(key, legacy, message), ms::Verdict::Valid);
    // Changing only the last byte, the newline, must already fail the prehashed signature.
    message.back() = '!';
    EXPECT_EQ(ms::verify(key, prehashed, message), ms::Verdict::BadSignature);
}

TEST(Minisign, TakesKeysAndSignaturesAsTextOrBase64) {
    // Encodes the whole two-line key text, comment line included.
    std::string key_b64 = ms::base64(kToolPublicKey);
    EXPECT_EQ(key_b64.size(), 152u);  // the form an application compiles in
    auto key = ms::parse_public_key(key_b64);
    // A trailing newline after the base64 form of a signature is accepted.
    auto sig = ms::parse_signature(ms::base64(kToolPrehashed) + "\n");
    EXPECT_EQ(ms::verify(key, sig, bytes_of(kToolMessage)), ms::Verdict::Valid);

    std::string crlf = kToolPrehashed;
    // Stepping past the inserted "\r\n" (i += 2) keeps find from meeting the same '\n' again,
    // which would otherwise repeat the replacement forever.
    for (std::size_t i = 0; (i = crlf.find('\n', i)) != std::string::npos; i += 2)
        crlf.replace(i, 1, "\r\n");
    EXPECT_EQ(ms::verify(key, ms::parse_signature(crlf), bytes_of(kToolMessage)),
              ms::Verdict::Valid);
}

TEST(Minisign, RefusesTextsThatAreNotItsFormat) {
    std::string sig = kToolPrehashed;
    for (std::string bad :
         {std::string(""), std::string("not base64 at all"), ms::base64("hello"),
          sig.substr(0, sig.find("trusted comment")),                   // lines missing
          std::string(sig).replace(sig.find("trusted"), 7, "trustee"),  // no trusted line
          std::string(sig).replace(sig.find("RURz"), 4, "RXRz")}) {     // unknown algorithm
        // Each text must fail at parsing; none may reach verify.
        EXPECT_THROW(ms::parse_signature(bad), desktop::Error) << bad;
    }
    std::string key = kToolPublicKey;
    // Dropping the untrusted comment line leaves a one-line text, which must be refused.
    EXPECT_THROW(ms::parse_public_key(key.substr(key.find('\n') + 1)), desktop::Error);
    EXPECT_THROW(ms::parse_public_key(std::string(key).replace(key.find("RWRz"), 4, "RURz")),
                 desktop::Error);  // "ED" is no key algorithm
    // A key text with a third line is refused rather than having the extra line ignored.
    EXPECT_THROW(ms::parse_public_key(key + "one line too many\n"), desktop::Error);
}

// One tampering applied in place to the signature text, the message or the public key before
// verifying, together with the verdict it must produce; name becomes the test's name.
struct SignatureCase {
    const char* name;
    std::function<void(std::string& signature, std::vector<std::uint8_t>& message,
                       ms::PublicKey& key)>
        change;
    ms::Verdict verdict;
};

class SignatureCheck : public testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureCheck, VerdictOfOneChange) {
    // Static, so one key pair is generated on first use and shared by every parameter case.
    static const ms::KeyPair pair = ms::generate_key_pair();
    // 4096 'x' bytes plus a suffix, so the byte at index 100 that a case flips lies inside the run
    // of x's.
    std::vector<std::uint8_t> message = bytes_of(std::string(4096, 'x') + "package");
    std::string signature = ms::sign(pair.secret_key, message, "timestamp:1\tfile:app");
    ms::PublicKey key = pair.public_key;
    // The change works on this test's own copies, including the copied public key, so the shared
    // pair and the other cases are left untouched.
    GetParam().change(signature, message, key);
    EXPECT_EQ(ms::verify(key, ms::parse_signature(signature), message), GetParam().verdict);
}

// Replaces the signature line by a signature of the same message with another key pair that
// claims the expected key id.
void forge_with_same_key_id(std::string& signature, std::vector<std::uint8_t>& message,
                            ms::PublicKey& key) {
    // Only the key id is copied from the expected key, so the id check passes and the signature
    // itself has to fail, giving BadSignature rather than OtherKey.
    ms::KeyPair other = ms::generate_key_pair();
    other.secret_key.key_id = key.key_id;
    signature = ms::sign(other.secret_key, message, "timestamp:1\tfile:app");
}

// The verdicts tell the failures apart: OtherKey when the key ids differ, BadSignature when the
// ids match but the signature does not hold, and BadTrustedComment when only the trusted comment
// was altered. Each name must be unique and usable in a test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureCheck,
    testing::Values(
        SignatureCase{"valid", [](auto&, auto&, auto&) {}, ms::Verdict::Valid},
        SignatureCase{"one_byte_changed", [](auto&, auto& m, auto&) { m[100] ^= 1; },
                      ms::Verdict::BadSignature},
        SignatureCase{"one_byte_added", [](auto&, auto& m, auto&) { m.push_back(0); },
                      ms::Verdict::BadSignature},
        SignatureCase{"wrong_key_id", [](auto&, auto&, auto& k) { k.key_id[0] ^= 1; },
                      ms::Verdict::OtherKey},
        SignatureCase{"other_key_same_id", &forge_with_same_key_id, ms::Verdict::BadSignature},
        SignatureCase{"bad_trusted_comment",
                      [](auto& s, auto&, auto&) { s.replace(s.find("file:app"), 8, "file:evil"); },
                      ms::Verdict::BadTrustedComment},
        SignatureCase{"prehashed_flag_dropped",
                      [](auto& s, auto&, auto&) {
                          // "ED" -> "Ed": the signature over the hash read as one over the file.
                          auto line = s.find('\n') + 1;
                          // Stops the case if the line does not begin with "RU", since the replace
                          // would then leave the signature as it was and test nothing.
                          ASSERT_EQ(s.substr(line, 2), "RU");
                          s.replace(line, 2, "RW");
                      },
                      ms::Verdict::BadSignature}),
    [](const testing::TestParamInfo<SignatureCase>& info) { return std::string(info.param.name); });

// Keys pass through their text forms before use, so a signature from the reparsed secret key
// verifying under the reparsed public key proves both round trips.
TEST(Minisign, SignsBothVariantsAndTheSecretKeyTextRoundTrips) {
    auto pair = ms::generate_key_pair();
    auto key = ms::parse_public_key(ms::public_key_text(pair.public_key));
    auto secret = ms::parse_secret_key(ms::secret_key_text(pair.secret_key));
    auto message = bytes_of("abc");
    for (bool prehashed : {true, false}) {
        auto sig = ms::parse_signature(ms::sign(secret, message, "c", prehashed));
        EXPECT_EQ(sig.prehashed, prehashed);
        EXPECT_EQ(ms::verify(key, sig, message), ms::Verdict::Valid);
    }
    // A newline in the trusted comment would break the line-based signature format, so sign
    // refuses it.
    EXPECT_THROW(ms::sign(secret, message, "two\nlines"), desktop::Error);
}

}  // namespace
