// Random identifiers for the rows the command families store.
#pragma once

#include <string>

namespace oru {

// A random (version 4) UUID from the cryptographic random source, in its 36-character
// lower-case hyphenated form.
std::string new_uuid_v4();

}  // namespace oru
