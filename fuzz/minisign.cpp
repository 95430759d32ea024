// The updater's reading of update signatures, on any bytes: the first byte picks the text.
//
//   0: a public key (its two-line text or the base64 of it); a key that reads is written and
//      read back to the same key;
//   1: a signature file (its four-line text or the base64 of it), then verified against the
//      key and the package the committed signatures were made with, and its trusted comment's
//      version and target read as the updater does.
//
// A text that is neither is a `desktop::Error`, nothing else; a verification only gives its
// verdict.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop/error.hpp"
#include "desktop/minisign.hpp"
#include "desktop/updater.hpp"

namespace ms = desktop::minisign;

namespace {

constexpr std::string_view kPackage = "the package";

const ms::PublicKey& public_key() {
    static const ms::PublicKey key = ms::parse_public_key(
        "untrusted comment: minisign public key 05DADAAC0F09E45C\n"
        "RWRc5AkPrNraBfKkV+x2e8TK7ClNmjlfllJs56nqL0GU1Q4rMIxr5y1v\n");
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        if (data[0] % 2 == 0) {
            const auto key = ms::parse_public_key(text);
            const auto back = ms::parse_public_key(ms::public_key_text(key));
            if (back.key != key.key || back.key_id != key.key_id) std::abort();
        } else {
            const auto signature = ms::parse_signature(text);
            const auto package =
                std::span(reinterpret_cast<const std::uint8_t*>(kPackage.data()), kPackage.size());
            (void)ms::verify(public_key(), signature, package);
            if (const auto version = desktop::signed_version(signature.trusted_comment)) {
                (void)desktop::parse_semver(*version);
            }
            if (const auto target = desktop::signed_target(signature.trusted_comment)) {
                if (target->find('\t') != std::string::npos) std::abort();  // one field only
            }
        }
    } catch (const desktop::Error&) {
    }
    return 0;
}
