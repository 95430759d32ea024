/*
 * Tests deep-link intake and the desktop-entry writer. DeepLinks is built with the schemes it
 * accepts. accept takes a launch's whole argument vector and returns the URL it took, if any, and
 * current then reports the accepted link, so a refused launch leaves the earlier link in place.
 * write_desktop_entry writes a .desktop file named after the entry's id into the entry's directory
 * and returns its path.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/deep_link.hpp"

namespace {

struct LaunchCase {
    std::vector<std::string> args;
    std::optional<std::string> url;
};

class DeepLinkAccept : public testing::TestWithParam<LaunchCase> {};

TEST_P(DeepLinkAccept, TakesOnlyASingleUrlOfTheAppsScheme) {
    desktop::DeepLinks links({"example-app"});
    links.accept({"/usr/bin/app", "example-app://before"});
    const auto& c = GetParam();
    // accept returns the taken URL in the scheme's normalised form, or nullopt when the launch is
    // refused.
    EXPECT_EQ(links.accept(c.args), c.url);
    if (c.url) {
        EXPECT_EQ(links.current(), std::vector<std::string>{*c.url});
    } else {
        EXPECT_EQ(links.current(), std::vector<std::string>{"example-app://before"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Launches, DeepLinkAccept,
    testing::Values(
        LaunchCase{{"/usr/bin/app", "example-app://anything"}, "example-app://anything"},
        LaunchCase{{"/usr/bin/app", "example-app://open/item?id=7"},
                   "example-app://open/item?id=7"},
        LaunchCase{{"/usr/bin/app", "EXAMPLE-APP://x"}, "example-app://x"},  // scheme normalised
        LaunchCase{{"/usr/bin/app"}, std::nullopt},
        LaunchCase{{"/usr/bin/app", "example-app://a", "example-app://b"}, std::nullopt},
        LaunchCase{{"/usr/bin/app", "https://example.com"}, std::nullopt},
        LaunchCase{{"/usr/bin/app", "not a url"}, std::nullopt},
        LaunchCase{{"/usr/bin/app", "example-appX://x"}, std::nullopt},
        LaunchCase{{}, std::nullopt}));

TEST(DesktopEntry, RegistersTheSchemesAndQuotesTheProgram) {
    // mkdtemp rewrites the X's in place, so tmpl then names the created directory.
    char tmpl[] = "/tmp/desktop-entry-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::filesystem::path dir = tmpl;
    // The program path has a space and a "$1", which exercises both quoting and escaping in the
    // Exec line.
    desktop::DesktopEntry entry{"io.example.app",
                                "Example App",
                                "/opt/my app/bin/app$1",
                                {"example-app", "other"},
                                dir / "applications"};
    auto file = desktop::write_desktop_entry(entry);
    EXPECT_EQ(file, dir / "applications" / "io.example.app.desktop");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Each scheme gets one "x-scheme-handler/" entry, each followed by ";", in the given order.
    EXPECT_NE(text.str().find("MimeType=x-scheme-handler/example-app;x-scheme-handler/other;\n"),
              std::string::npos);
    // After C++ unescaping, the file must contain the path in double quotes with two backslashes
    // before "$1", then " %u" for the URL.
    EXPECT_NE(text.str().find("Exec=\"/opt/my app/bin/app\\\\$1\" %u\n"), std::string::npos);
    EXPECT_NE(text.str().find("Name=Example App\n"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
