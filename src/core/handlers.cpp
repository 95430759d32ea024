#include "core/handlers.hpp"

// Each family declares its commands, in catalogue order, as an X-macro list in its
// commands.hpp; this file strings the families together in the order of the catalogue.
#include "atoms/base/commands.hpp"
#include "atoms/catalogue/commands.hpp"
#include "atoms/doctors/commands.hpp"
#include "atoms/patients/commands.hpp"
#include "atoms/visits/commands.hpp"

#define ORU_ALL_COMMANDS(X)   \
    ORU_BASE_COMMANDS(X)      \
    ORU_DOCTORS_COMMANDS(X)   \
    ORU_PATIENTS_COMMANDS(X)  \
    ORU_CATALOGUE_COMMANDS(X) \
    ORU_VISITS_COMMANDS(X)

namespace oru {

ORU_COMMANDS(all_commands, ORU_ALL_COMMANDS)

std::vector<Command> command_list() {
    return all_commands();
}

std::vector<bindings::CommandDesc> bindings_builder(bindings::TypeRegistry& registry) {
    std::vector<bindings::CommandDesc> out;
    for (const auto& c : command_list()) out.push_back(c.describe(registry));
    return out;
}

}  // namespace oru
