#include <gtest/gtest.h>

#include "desktop/capabilities.hpp"
#include "desktop/channel.hpp"

namespace {

// Grants shaped like an application's: two windows, the updater for "main" only.
desktop::Grants two_windows() {
    desktop::Grants g;
    g.allow("main", {"command:*", "updater:*", "app:version", "window:close", "http:fetch"});
    g.allow("print", {"command:*", "app:version", "window:close", "http:fetch"});
    return g;
}

struct GrantCase {
    const char* window;
    const char* call;  // as the page names it
    bool allowed;
};

class GrantCheck : public testing::TestWithParam<GrantCase> {};

TEST_P(GrantCheck, AllowsOnlyWhatTheWindowWasGranted) {
    const auto& c = GetParam();
    EXPECT_EQ(two_windows().allows(c.window, desktop::call_identifier(c.call)), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrantCheck,
    testing::Values(
        GrantCase{"main", "updater:check", true}, GrantCase{"print", "updater:check", false},
        GrantCase{"print", "updater:download_and_install", false},
        GrantCase{"main", "window:close", true}, GrantCase{"print", "window:close", true},
        GrantCase{"print", "patients_list", true},  // commands are granted by wildcard
        GrantCase{"main", "patients_list", true}, GrantCase{"main", "fs:write_file", false},
        GrantCase{"main", "app:name", false},         // one operation granted, not the plug-in
        GrantCase{"main", "updater-x:check", false},  // a wildcard stays in its plug-in
        GrantCase{"main", "http:fetch_send", false},
        GrantCase{"other", "patients_list", false},  // a window without grants
        GrantCase{"", "patients_list", false}, GrantCase{"Main", "patients_list", false}));

TEST(CallIdentifier, CommandsAndOperations) {
    EXPECT_EQ(desktop::call_identifier("patients_list"), "command:patients_list");
    EXPECT_EQ(desktop::call_identifier("shell:open"), "shell:open");
    // A command named like a grant identifier is still a command.
    EXPECT_EQ(desktop::call_identifier("command"), "command:command");
}

TEST(Grants, OnlyCommandsGrantedOneByOne) {
    desktop::Grants g;
    g.allow("main", {"command:app_data"});
    EXPECT_TRUE(g.allows("main", "command:app_data"));
    EXPECT_FALSE(g.allows("main", "command:set_token"));
    EXPECT_FALSE(g.allows("main", "command:*x"));
}

struct SenderCase {
    const char* name;
    desktop::channel::Sender sender;
    bool allowed;
};

class SenderCheck : public testing::TestWithParam<SenderCase> {};

TEST_P(SenderCheck, OnlyTheAppsTopDocumentInItsOwnWindow) {
    EXPECT_EQ(desktop::channel::sender_allowed(GetParam().sender, "oru"), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SenderCheck,
    testing::Values(
        SenderCase{"app_page", {"oru://localhost", true, "oru://localhost/index.html", true}, true},
        SenderCase{"route", {"oru://localhost", true, "oru://localhost/print/visits", true}, true},
        SenderCase{"subframe", {"oru://localhost", false, "oru://localhost/", true}, false},
        SenderCase{"other_origin", {"https://example.com", true, "oru://localhost/", true}, false},
        SenderCase{
            "view_left_the_origin", {"oru://localhost", true, "https://example.com/", true}, false},
        SenderCase{"other_host", {"oru://evil", true, "oru://evil/", true}, false},
        SenderCase{"port", {"oru://localhost:1", true, "oru://localhost:1/", true}, false},
        SenderCase{
            "not_the_windows_view", {"oru://localhost", true, "oru://localhost/", false}, false},
        SenderCase{"no_origin", {"", true, "oru://localhost/", true}, false}),
    [](const testing::TestParamInfo<SenderCase>& info) { return std::string(info.param.name); });

}  // namespace
