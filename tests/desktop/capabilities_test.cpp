/*
 * Checks the capability layer: a Grants maps each window name to a list of grant identifiers,
 * call_identifier turns a call name used by a page into such an identifier, and allows says
 * whether a window may make that call. The parameterised grant cases always pass the call through
 * call_identifier before allows, so both pieces are tested together. A second suite checks
 * channel::sender_allowed, with "app" as its second argument, on senders that differ in one field
 * at a time.
 */
#include <gtest/gtest.h>

#include "desktop/capabilities.hpp"
#include "desktop/channel.hpp"

namespace {

// Grants shaped like an application's: two windows, the updater for "main" only.
desktop::Grants two_windows() {
    // The two lists differ only in "updater:*", which "main" has and "print" lacks, so the updater
    // cases isolate per-window grants.
    desktop::Grants g;
    g.allow("main", {"command:*", "updater:*", "app:version", "window:close", "http:fetch"});
    g.allow("print", {"command:*", "app:version", "window:close", "http:fetch"});
    return g;
}

// One row: the window asking, the call as the page writes it, and whether it must be allowed.
struct GrantCase {
    const char* window;
    const char* call;  // as the page names it
    bool allowed;
};

class GrantCheck : public testing::TestWithParam<GrantCase> {};

TEST_P(GrantCheck, AllowsOnlyWhatTheWindowWasGranted) {
    const auto& c = GetParam();
    // A fresh Grants is built for each case, so no case can see state left by another.
    EXPECT_EQ(two_windows().allows(c.window, desktop::call_identifier(c.call)), c.allowed);
}

// The cases show the matching rules. "updater:*" covers any operation of that plug-in but not
// "updater-x". One granted operation such as "app:version" does not grant "app:name". "http:fetch"
// does not cover "http:fetch_send". Window names match exactly, so "Main", "" and an unknown
// window get nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, GrantCheck,
    testing::Values(
        GrantCase{"main", "updater:check", true}, GrantCase{"print", "updater:check", false},
        GrantCase{"print", "updater:download_and_install", false},
        GrantCase{"main", "window:close", true}, GrantCase{"print", "window:close", true},
        GrantCase{"print", "items_list", true},  // commands are granted by wildcard
        GrantCase{"main", "items_list", true}, GrantCase{"main", "fs:write_file", false},
        GrantCase{"main", "app:name", false},         // one operation granted, not the plug-in
        GrantCase{"main", "updater-x:check", false},  // a wildcard stays in its plug-in
        GrantCase{"main", "http:fetch_send", false},
        GrantCase{"other", "items_list", false},  // a window without grants
        GrantCase{"", "items_list", false}, GrantCase{"Main", "items_list", false}));

// A name without a colon gets the "command:" prefix, and a name with a colon is kept as it is.
TEST(CallIdentifier, CommandsAndOperations) {
    EXPECT_EQ(desktop::call_identifier("items_list"), "command:items_list");
    EXPECT_EQ(desktop::call_identifier("shell:open"), "shell:open");
    // A command named like a grant identifier is still a command.
    EXPECT_EQ(desktop::call_identifier("command"), "command:command");
}

TEST(Grants, OnlyCommandsGrantedOneByOne) {
    desktop::Grants g;
    // No wildcard here, so only this exact command is granted.
    g.allow("main", {"command:app_data"});
    EXPECT_TRUE(g.allows("main", "command:app_data"));
    EXPECT_FALSE(g.allows("main", "command:set_token"));
    // A star in the identifier being asked about is not read as a pattern, so "command:*x" is
    // refused.
    EXPECT_FALSE(g.allows("main", "command:*x"));
}

// name becomes the test's suffix through the name generator at the end of the instantiation.
struct SenderCase {
    const char* name;
    // Filled by position: an origin, a flag, a URL, a flag. In the cases, a false in either flag
    // is refused.
    desktop::channel::Sender sender;
    bool allowed;
};

class SenderCheck : public testing::TestWithParam<SenderCase> {};

TEST_P(SenderCheck, OnlyTheAppsTopDocumentInItsOwnWindow) {
    EXPECT_EQ(desktop::channel::sender_allowed(GetParam().sender, "app"), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SenderCheck,
    testing::Values(
        SenderCase{"app_page", {"app://localhost", true, "app://localhost/index.html", true}, true},
        SenderCase{"route", {"app://localhost", true, "app://localhost/print/sheet", true}, true},
        SenderCase{"subframe", {"app://localhost", false, "app://localhost/", true}, false},
        SenderCase{"other_origin", {"https://example.com", true, "app://localhost/", true}, false},
        SenderCase{
            "view_left_the_origin", {"app://localhost", true, "https://example.com/", true}, false},
        SenderCase{"other_host", {"app://evil", true, "app://evil/", true}, false},
        SenderCase{"port", {"app://localhost:1", true, "app://localhost:1/", true}, false},
        SenderCase{
            "not_the_windows_view", {"app://localhost", true, "app://localhost/", false}, false},
        SenderCase{"no_origin", {"", true, "app://localhost/", true}, false}),
    [](const testing::TestParamInfo<SenderCase>& info) { return std::string(info.param.name); });

}  // namespace
