// The four schema migrations, compiled in byte for byte, and the algorithm that applies them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace oru::db {

class Connection;

struct EmbeddedMigration {
    std::string_view file_name;  // "<version>_<description>.sql"
    std::string_view text;       // exact bytes (CR LF line ends)
};

// Generated at build time from migrations/*.sql, in version order.
const std::vector<EmbeddedMigration>& embedded_migrations();

}  // namespace oru::db
