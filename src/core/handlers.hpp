// THE command list: every command the interface can call, in catalogue order. Both the
// dispatcher and the bindings catalogue are made from it.
#pragma once

#include <vector>

#include "core/dispatch.hpp"

namespace oru {

std::vector<Command> command_list();

// The descriptions of every command in list order; fills `registry` with the named types.
std::vector<bindings::CommandDesc> bindings_builder(bindings::TypeRegistry& registry);

}  // namespace oru
