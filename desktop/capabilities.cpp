/*
 * Each window has a set of granted identifiers, and a call is checked by exact match first, then
 * by its plug-in's wildcard.
 */
#include "desktop/capabilities.hpp"

namespace desktop {

Grants& Grants::allow(const std::string& label, const std::vector<std::string>& identifiers) {
    auto& set = by_window_[label];
    set.insert(identifiers.begin(), identifiers.end());
    return *this;
}

bool Grants::allows(std::string_view label, std::string_view identifier) const {
    auto it = by_window_.find(label);
    if (it == by_window_.end()) return false;
    const auto& set = it->second;
    if (set.count(std::string(identifier))) return true;
    auto colon = identifier.find(':');
    // A wildcard needs a non-empty prefix before the first colon, so ":x" or "shell" never match
    // one.
    if (colon == std::string_view::npos || colon == 0) return false;
    // For "fs:read:meta" the prefix is "fs:", so a grant of "fs:*" allows it.
    return set.count(std::string(identifier.substr(0, colon + 1)) + "*") > 0;
}

std::string call_identifier(std::string_view call_name) {
    if (call_name.find(':') != std::string_view::npos) return std::string(call_name);
    return "command:" + std::string(call_name);
}

}  // namespace desktop
