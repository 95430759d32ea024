// Shared by the credential-store tests: texts that exercise the size limit and the encoding,
// and the guard that keeps the Secret Service tests to a private keyring session.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace oru::test_support {

// n copies of a character given as UTF-8.
inline std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

inline const std::string kArabicAndEmoji =
    "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xF0\x9F\x98\x80 \xC3\xA9";

// Only inside a private keyring session: the developer's own keyring is never written.
inline bool private_keyring_session() {
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") && std::getenv("ORU_TEST_KEYRING");
}
#define SKIP_WITHOUT_PRIVATE_KEYRING()                                                         \
    if (!::oru::test_support::private_keyring_session())                                       \
    GTEST_SKIP() << "no private D-Bus session with a keyring: run under scripts/with-keyring " \
                    "to test the Secret Service"

}  // namespace oru::test_support
