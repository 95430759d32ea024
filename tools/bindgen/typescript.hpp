// The TypeScript form of the command catalogue: one exported type per named type, in the order
// the catalogue registered them, and `commands`, one typed async method per command.
#pragma once

#include <string>

#include "core/bindings.hpp"

namespace oru::bindgen {

std::string typescript_type(const bindings::TypeDesc& desc);
std::string typescript_client();

}  // namespace oru::bindgen
