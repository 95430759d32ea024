// The configuration store: the user's key-value settings in the `config` table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oru {

namespace db {
class Pool;
}

// The value stored under `key`, or none when no row has that key. Keys are compared exactly.
std::optional<std::string> get_config(db::Pool& pool, std::string_view key);

// Stores `value` under `key`: an update of the existing row, then an insert of the pair that
// does nothing when the key is taken. Each statement commits by itself.
void set_config(db::Pool& pool, std::string_view key, std::string_view value);

}  // namespace oru
