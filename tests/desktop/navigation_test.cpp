/*
 * Tests the URL rules of desktop/navigation: which URLs are the app's own origin, which ones
 * shell_open may hand to the desktop, and what a new-window request does, with one table driving
 * all three checks. It then runs shell_open in a forked child against a private XDG desktop whose
 * handlers only record the URL they receive. The child reports each wrong answer as one bit of its
 * exit status. The parent then reads the recorders' file to confirm that only the permitted URLs
 * were launched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "desktop/navigation.hpp"

namespace {

// One URL and the answers expected from the origin check and the external check; the new-window
// action follows from external.
struct UrlCase {
    const char* url;
    bool app_origin;  // with the scheme "app"
    bool external;    // shell open takes it; a new-window request opens it externally
};

class UrlClassification : public testing::TestWithParam<UrlCase> {};

// Ties classify_new_window to is_external: anything not external, app-origin URLs included, is
// refused as a new window.
TEST_P(UrlClassification, Classifies) {
    const auto& c = GetParam();
    EXPECT_EQ(desktop::is_app_origin(c.url, "app"), c.app_origin);
    EXPECT_EQ(desktop::is_external(c.url), c.external);
    EXPECT_EQ(desktop::classify_new_window(c.url), c.external
                                                       ? desktop::NewWindowAction::OpenExternally
                                                       : desktop::NewWindowAction::Refuse);
}

// The app origin needs scheme app and host localhost exactly, in any letter case, with no port and
// no user part. External URLs are http, https, mailto and tel URLs with content after the scheme
// and no space or control character. Script, file, data, ftp, about, relative and empty URLs are
// never external.
INSTANTIATE_TEST_SUITE_P(
    Urls, UrlClassification,
    testing::Values(
        UrlCase{"app://localhost/index.html", true, false}, UrlCase{"app://localhost", true, false},
        UrlCase{"app://localhost/print/sheet?x=1#top", true, false},
        UrlCase{"APP://LOCALHOST/", true, false},
        UrlCase{"app://localhost.evil.com/", false, false},
        UrlCase{"app://localhost:8080/", false, false},
        UrlCase{"app://user@localhost/", false, false}, UrlCase{"app:localhost", false, false},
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
        UrlCase{"mailto:lab@example.com?subjectx=1", false, false},
        // Read as mail programs read it: an address that decodes to a query or to parameters,
        // a `;` list of fields, or a fragment, is refused.
        UrlCase{"mailto:lab@example.com,b@x.org?cc=c@x.org,d@x.org&bcc=e@x.org", false, true},
        UrlCase{"mailto:lab%40example.com?subject=A%3Fb%3Bc", false, true},
        UrlCase{"mailto:lab@example.com%3Fattach=/etc/passwd", false, false},
        UrlCase{"mailto:lab@example.com%3fattach=/etc/passwd", false, false},
        UrlCase{"mailto:lab@example.com;attach=/etc/passwd", false, false},
        UrlCase{"mailto:lab@example.com%3Battach=/etc/passwd", false, false},
        UrlCase{"mailto:lab@example.com?subject=x;attach=/etc/passwd", false, false},
        UrlCase{"mailto:lab@example.com?cc=b@x.org%3Fattach=/etc/passwd", false, false},
        UrlCase{"mailto:lab@example.com?BCC=b@x.org;attach=/etc/passwd", false, false},
        UrlCase{"mailto:lab@example.com?subject=x#attach=/etc/passwd", false, false},
        UrlCase{"mailto:lab@example.com#", false, false},
        UrlCase{"mailto:lab@example.com%00", false, false}));

// Each of these is outside the external rules, and shell_open answers false for it.
TEST(ShellOpen, RefusesWhatIsNotExternalWithoutLaunching) {
    EXPECT_FALSE(desktop::shell_open("file:///etc/passwd"));
    EXPECT_FALSE(desktop::shell_open("javascript:alert(1)"));
    EXPECT_FALSE(desktop::shell_open("/usr/bin/xterm"));
}

// A private desktop whose handler for every scheme the opener is asked for (file:, javascript:,
// mailto:, https:) and for plain text only records the URL it was given; nothing is launched
// beyond it. Only the https URL and the plain mail may reach it.
TEST(ShellOpen, AHandlerForFileAndScriptURLsIsNeverLaunched) {
    namespace fs = std::filesystem;
    // mkdtemp rewrites the X's in place, so tmpl then holds the created folder's path.
    char tmpl[] = "/tmp/desktop-shell-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl;
    const fs::path record = root / "record.txt";
    const fs::path recorder = root / "record.sh";
    // The script appends its first argument as one line to record.txt, whose path is quoted in
    // single quotes.
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
    // owner_all gives the owner read, write and execute, so the script can be run.
    fs::permissions(recorder, fs::perms::owner_all);
    const char* types[] = {"x-scheme-handler/file", "x-scheme-handler/javascript",
                           "x-scheme-handler/mailto", "x-scheme-handler/https", "text/plain"};
    fs::create_directories(root / "data" / "applications");
    fs::create_directories(root / "config");
    // The empty "none" folder replaces the system data and config folders, so only the private
    // handlers can be found.
    fs::create_directories(root / "none");
    {
        std::ofstream entry(root / "data" / "applications" / "recorder.desktop");
        // %u makes the launcher pass the URL as the script's first argument.
        entry << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string()
              << " %u\nMimeType=";
        for (const char* type : types) entry << type << ";";
        entry << "\n";
        std::ofstream defaults(root / "config" / "mimeapps.list");
        defaults << "[Default Applications]\n";
        // Makes the recorder the default handler for each listed type.
        for (const char* type : types) defaults << type << "=recorder.desktop\n";
    }
    const char* urls[] = {"file:///etc/passwd", "javascript:alert(1)",
                          "mailto:lab@example.com?attach=/etc/passwd", "https://example.org/ok",
                          "mailto:lab@example.com?subject=Results"};
    // Expected shell_open answers, in the same order as urls.
    const bool opened[] = {false, false, false, true, true};

    // GIO reads the handlers once per process: the opener runs in a child with the private
    // folders.
    pid_t child = fork();
    // A failed fork returns -1 and stops the test here.
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The variables are set only in the child, so the test process keeps its own desktop
        // settings.
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root / "none").c_str(), 1);
        setenv("GIO_USE_VFS", "local", 1);
        // Without a session bus address, the child has no session bus to reach.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        int wrong = 0;
        for (std::size_t i = 0; i < std::size(urls); ++i)
            if (desktop::shell_open(urls[i]) != opened[i]) wrong |= 1 << i;
        // _exit skips the atexit handlers and the test framework's cleanup in the child's copy of
        // the process.
        _exit(wrong);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that crashed or was killed did not exit normally and fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bit i: the opener's answer for URL i was wrong";

    // The launched recorders write in their own time.
    auto lines = [&] {
        std::ifstream in(record);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> expected = {"https://example.org/ok",
                                               "mailto:lab@example.com?subject=Results"};
    // Polls every 20 ms for at most 10 seconds until as many lines as expected have appeared.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lines().size() < expected.size() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // anything launched late
    // Exact equality also catches an extra or repeated launch, not just a missing one.
    EXPECT_EQ(lines(), expected);
    // Removes the private desktop once the child and its recorders have been given time to finish.
    fs::remove_all(root);
}

}  // namespace
