#include <gtest/gtest.h>

#include "desktop/navigation.hpp"

namespace {

struct UrlCase {
    const char* url;
    bool app_origin;  // with the scheme "oru"
    bool external;    // shell open takes it; a new-window request opens it externally
};

class UrlClassification : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlClassification, Classifies) {
    const auto& c = GetParam();
    EXPECT_EQ(desktop::is_app_origin(c.url, "oru"), c.app_origin);
    EXPECT_EQ(desktop::is_external(c.url), c.external);
    EXPECT_EQ(desktop::classify_new_window(c.url), c.external
                                                       ? desktop::NewWindowAction::OpenExternally
                                                       : desktop::NewWindowAction::Refuse);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlClassification,
    testing::Values(
        UrlCase{"oru://localhost/index.html", true, false}, UrlCase{"oru://localhost", true, false},
        UrlCase{"oru://localhost/print/visits?x=1#top", true, false},
        UrlCase{"ORU://LOCALHOST/", true, false},
        UrlCase{"oru://localhost.evil.com/", false, false},
        UrlCase{"oru://localhost:8080/", false, false},
        UrlCase{"oru://user@localhost/", false, false}, UrlCase{"oru:localhost", false, false},
        UrlCase{"https://example.com/register", false, true},
        UrlCase{"http://localhost:3000/", false, true}, UrlCase{"HTTPS://Example.com", false, true},
        UrlCase{"mailto:lab@example.com", false, true}, UrlCase{"tel:+96170000000", false, true},
        UrlCase{"https://", false, false}, UrlCase{"mailto:", false, false},
        UrlCase{"https://a b", false, false}, UrlCase{" https://example.com", false, false},
        UrlCase{"https://example.com/\n", false, false}, UrlCase{"//example.com/x", false, false},
        UrlCase{"/relative", false, false}, UrlCase{"javascript:alert(1)", false, false},
        UrlCase{"file:///etc/passwd", false, false}, UrlCase{"data:text/html,hi", false, false},
        UrlCase{"ftp://example.com/", false, false}, UrlCase{"about:blank", false, false},
        UrlCase{"", false, false},
        // A mail opens with its text and recipients only: no attachment, no other header.
        UrlCase{"mailto:lab@example.com?subject=Results&body=Dear%20Dr&cc=a@x.org&bcc=b@x.org",
                false, true},
        UrlCase{"mailto:lab@example.com?SUBJECT=x&&Body=", false, true},
        UrlCase{"mailto:lab@example.com?attach=/etc/passwd", false, false},
        UrlCase{"mailto:lab@example.com?subject=x&attach=%2Fhome", false, false},
        UrlCase{"mailto:lab@example.com?%61ttach=/etc/passwd", false, false},
        UrlCase{"mailto:lab@example.com?in-reply-to=x", false, false},
        UrlCase{"mailto:lab@example.com?subjectx=1", false, false}));

TEST(ShellOpen, RefusesWhatIsNotExternalWithoutLaunching) {
    EXPECT_FALSE(desktop::shell_open("file:///etc/passwd"));
    EXPECT_FALSE(desktop::shell_open("javascript:alert(1)"));
    EXPECT_FALSE(desktop::shell_open("/usr/bin/xterm"));
}

}  // namespace
