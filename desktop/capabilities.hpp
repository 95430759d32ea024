// Capability grants: which calls the pages of each window may make. A call is named by an
// identifier: "<plugin>:<operation>" for a plug-in operation ("shell:open") and
// "command:<name>" for an application command. A grant is an identifier or a wildcard over one
// plug-in's operations or over all commands ("shell:*", "command:*"). Nothing is allowed
// unless granted; a window without grants may call nothing.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

class Grants {
  public:
    Grants() = default;

    // Adds grants for the window `label`.
    Grants& allow(const std::string& label, const std::vector<std::string>& identifiers);

    bool allows(std::string_view label, std::string_view identifier) const;

  private:
    std::map<std::string, std::set<std::string>, std::less<>> by_window_;
};

// The identifier under which a call name is checked: a name with a ":" names a plug-in
// operation and is its own identifier; any other name is a command, "command:<name>".
std::string call_identifier(std::string_view call_name);

}  // namespace desktop
