/*
 * Checks the application context built by app_context and its helpers: which operations each
 * window label may call, that every granted or interface-used operation name exists in
 * desktop::kOperations, the rule for accepting plain-http update endpoints, and the fixed
 * identity, window, icon and asset settings. The expectations are hard-coded tables plus one
 * interface source file, so changing grants or operations means updating these together.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

#include "context/app_context.hpp"
#include "desktop/capabilities.hpp"
#include "desktop/error.hpp"
#include "desktop/operations.hpp"
#include "desktop/updater.hpp"
#include "lib.hpp"

namespace oru {
namespace {

// Each row gives the expected grant for the "main" and "print" windows. call_identifier turns the
// text name into the id the grant table is checked with.
TEST(AppContext, GrantsByWindow) {
    const auto ctx = app_context("/home/u/.local/share/io.quorvantis.oru");
    struct Case {
        std::string call;
        bool main;
        bool print;
    };
    const std::vector<Case> cases = {
        {"app_data", true, true},  // every command from both windows
        {"visits_add_test", true, true},
        {"updater:check", true, false},  // self-update from "main" only
        {"updater:install", true, false},
        {"updater:download", true, false},
        {"updater:install_downloaded", true, false},
        {"app:framework_version", true, true},
        {"app:installer_kind", true, true},
        {"deep-link:get_current", true, true},
        {"log:write", true, true},
        {"fs:mkdir", true, true},
        {"fs:read_dir", true, true},
        {"fs:read_text_file_lines", true, true},
        {"fs:read_text_file_lines_next", true, true},
        {"fs:remove", false, false},
        {"fs:rename", false, false},
        {"process:restart", true, true},
        {"http:fetch", true, true},
        {"fs:read_file", true, true},
        {"fs:write_file", false, false},  // no writing through the file system
        {"dialog:open", true, true},
        {"shell:open", true, true},
        {"shell:execute", false, false},  // no running programs
        {"webview:create", true, true},
        {"window:close", true, true},
        {"window:print", true, true},
        {"window:set_title", false, false},  // no other window operation
        {"event:emit", false, false},
    };
    for (const auto& c : cases) {
        const auto id = desktop::call_identifier(c.call);
        EXPECT_EQ(ctx.grants.allows("main", id), c.main) << c.call;
        EXPECT_EQ(ctx.grants.allows("print", id), c.print) << c.call;
        // Any label other than the two known windows, here "other", must be refused every call in
        // the table.
        EXPECT_FALSE(ctx.grants.allows("other", id)) << c.call;
    }
}

// Every name granted to either window, except the "command:*" wildcard, must appear in
// kOperations, so no grant can name an operation the host lacks.
TEST(AppContext, GrantsNameOnlyOperationsTheHostHas) {
    const std::set<std::string_view> known(std::begin(desktop::kOperations),
                                           std::end(desktop::kOperations));
    for (const std::string label : {"main", "print"}) {
        for (const auto& name : granted_operations(label)) {
            if (name == "command:*") continue;
            EXPECT_TRUE(known.count(name)) << name << " granted to " << label;
        }
    }
}

// The interface names the host's operations in one file; each must be one the host has.
TEST(AppContext, TheInterfaceCallsOnlyOperationsTheHostHas) {
    // The file is read from the source tree at ORU_SOURCE_DIR, and the assertion stops the test if
    // it cannot be opened.
    std::ifstream in(std::string(ORU_SOURCE_DIR) + "/ui/src/platform/operations.ts");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    std::set<std::string> used;
    // Matches double-quoted lowercase "prefix:name" texts and captures the part inside the quotes,
    // so "fs:read_dir" yields fs:read_dir. Names written in any other form are not collected.
    const std::regex quoted("\"([a-z-]+:[a-z_]+)\"");
    for (std::sregex_iterator it(source.begin(), source.end(), quoted), end; it != end; ++it)
        used.insert((*it)[1].str());
    // Guards against a pattern that matches nothing, which would let the loop below pass with no
    // checks.
    EXPECT_FALSE(used.empty());
    const std::set<std::string_view> known(std::begin(desktop::kOperations),
                                           std::end(desktop::kOperations));
    for (const auto& name : used) EXPECT_TRUE(known.count(name)) << name;
}

// The table accepts only the http scheme with host localhost in any letter case and port exactly
// 3000, with an optional trailing slash. Any missing or other port, extra host labels, user info,
// https, a trailing newline or an empty text is refused.
TEST(AppContext, PlainHttpUpdatesOnlyFromTheLocalPlatform) {
    const std::pair<const char*, bool> cases[] = {
        {"http://localhost:3000", true},
        {"http://LOCALHOST:3000/", true},
        {"http://localhost", false},
        {"http://localhost:3001", false},
        {"http://localhost.example.com", false},
        {"http://localhost.example.com:3000", false},
        {"http://localhost:3000.example.com", false},
        {"http://localhost@example.com:3000", false},
        {"http://user@localhost:3000", false},
        {"https://localhost:3000", false},
        {"http://127.0.0.1.example.com:3000", false},
        {"http://localhost:3000\n", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(plain_http_updates_allowed(url), allowed) << url;
}

// The updater the program runs with takes a plain-http endpoint from the local platform only:
// an updater made from the settings of a build for any other plain-http address is refused.
TEST(AppContext, TheProgramsUpdaterTakesPlainHttpFromTheLocalPlatformOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"http://localhost:3000", true},
        {"https://api.example.org", true},
        {"http://api.example.org", false},
        {"http://localhost:3001", false},
    };
    // update_options always yields the single endpoint built by update_endpoint from the same
    // address. The Updater constructor throws desktop::Error for a refused plain-http address,
    // while an https address is accepted whatever its host.
    for (const auto& [api_url, made] : cases) {
        SCOPED_TRACE(api_url);
        auto options = update_options(api_url);
        EXPECT_EQ(options.endpoints, std::vector<std::string>{update_endpoint(api_url)});
        options.current_version = "3.3.13";  // the application's, once it is built
        if (made) {
            const desktop::Updater updater(options);
            // rfind with position 0 only matches at the start, so a result of 0 means the endpoint
            // begins with api_url.
            EXPECT_EQ(updater.options().endpoints.at(0).rfind(api_url, 0), 0u);
        } else {
            EXPECT_THROW(desktop::Updater{options}, desktop::Error);
        }
    }
}

TEST(AppContext, IdentityWindowAndScopes) {
    const auto ctx = app_context("/data/io.quorvantis.oru");
    EXPECT_EQ(ctx.identity.product_name, "Quorvantis Oru");
    EXPECT_EQ(ctx.identity.identifier, "io.quorvantis.oru");
    EXPECT_EQ(ctx.identity.version, "3.3.13");
    ASSERT_EQ(ctx.windows.size(), 1u);
    EXPECT_EQ(ctx.windows[0].label, "main");
    EXPECT_EQ(ctx.windows[0].title, "Quorvantis Oru");
    EXPECT_TRUE(ctx.windows[0].maximized);
    EXPECT_EQ(ctx.windows[0].width, 800);
    EXPECT_EQ(ctx.windows[0].height, 600);
    ASSERT_TRUE(ctx.icon.has_value());
    // At four bytes per pixel, 4096 bytes of RGBA hold 1024 pixels.
    EXPECT_EQ(ctx.icon->rgba.size(), 4096u);
    EXPECT_EQ(ctx.app_scheme, "oru");
    // The asset scope is exactly the data folder passed in, nothing more.
    EXPECT_EQ(ctx.asset_scope, std::vector<std::filesystem::path>{"/data/io.quorvantis.oru"});
    EXPECT_TRUE(ctx.assets.find("/index.html") != nullptr);
    // Without an argument the endpoint is built from ORU_API_URL. The double-brace placeholders
    // stay in the text unexpanded.
    EXPECT_EQ(update_endpoint(),
              std::string(ORU_API_URL) + "/updates/Oru/{{target}}/{{arch}}/{{current_version}}");
}

}  // namespace
}  // namespace oru
