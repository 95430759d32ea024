#include "core/handlers.hpp"

namespace oru {

std::vector<Command> command_list() { return {}; }

std::vector<bindings::CommandDesc> bindings_builder(bindings::TypeRegistry& registry) {
    std::vector<bindings::CommandDesc> out;
    for (const auto& c : command_list()) out.push_back(c.describe(registry));
    return out;
}

}  // namespace oru
