// The host's operation names are listed once (desktop/operations.hpp); what registers them and
// what documents them is held to that list here. The application holds its own callers to it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "desktop/app_impl.hpp"
#include "desktop/operations.hpp"
#include "desktop/plugins.hpp"

namespace desktop {
namespace {

const std::filesystem::path kFrameworkDir = DESKTOP_SOURCE_DIR;

std::set<std::string> table() {
    std::set<std::string> names;
    for (auto name : kOperations) {
        EXPECT_TRUE(names.emplace(name).second) << name << " is listed twice";
    }
    return names;
}

std::string read_source(const std::string& relative) {
    std::ifstream in(kFrameworkDir / relative);
    EXPECT_TRUE(in) << relative;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every `<plug-in>:<operation>` that `pattern` finds in `text`.
std::set<std::string> names_in(const std::string& text, const std::regex& pattern) {
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        names.insert((*it)[1].str());
    return names;
}

TEST(Operations, TheListIsWhatTheFrameworkAndThePlugInsRegister) {
    auto picked = std::make_shared<PickedPaths>();
    std::vector<Plugin> all = detail::core_plugins();
    for (Plugin p :
         {plugins::shell(), plugins::process(),
          plugins::deep_link(std::make_shared<DeepLinks>(std::vector<std::string>{})),
          plugins::http(HttpOptions{}), plugins::file_system(picked), plugins::dialog(picked),
          plugins::updater(UpdaterOptions{}), plugins::single_instance({}), plugins::log({})})
        all.push_back(std::move(p));
    std::set<std::string> registered;
    for (const auto& p : all)
        for (const auto& [op, _] : p.operations) registered.insert(p.name + ":" + op);
    EXPECT_EQ(registered, table());
}

TEST(Operations, TheReadmeDocumentsEachOperationOfTheList) {
    // The first cell of each row of the operations table.
    const std::string readme = read_source("README.md");
    std::set<std::string> documented;
    std::istringstream lines(readme);
    const std::regex name("`([a-z-]+:[a-z_]+)`");
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("| `")) continue;
        auto cell = line.substr(0, line.find('|', 1));
        auto found = names_in(cell, name);
        documented.insert(found.begin(), found.end());
    }
    EXPECT_EQ(documented, table());
}

}  // namespace
}  // namespace desktop
