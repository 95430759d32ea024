// The four schema migrations, compiled in byte for byte, and the algorithm that applies them
// with their bookkeeping (version, description, SHA-384 checksum, execution time).
#pragma once

#include <array>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "utils/panic.hpp"

namespace oru::db {

class Connection;
class Pool;

struct EmbeddedMigration {
    std::string_view file_name;  // "<version>_<description>.sql"
    std::string_view text;       // exact bytes (CR LF line ends)
};

// Generated at build time from migrations/*.sql, in version order.
const std::vector<EmbeddedMigration>& embedded_migrations();

using Checksum = std::array<std::uint8_t, 48>;

// SHA-384 of the exact bytes.
Checksum sha384(std::string_view bytes);
std::string to_hex(const Checksum& checksum);

struct Migration {
    std::int64_t version;
    std::string description;
    std::string_view sql;
    Checksum checksum;
};

// Reads version and description from each file name and takes the digest of each text; the
// result is in ascending version order. A malformed name or a repeated version is a failure.
std::vector<Migration> load_migrations(const std::vector<EmbeddedMigration>& files);

// The bookkeeping table, one row per applied migration.
inline constexpr std::string_view kMigrationsTable = "_schema_migrations";

class MigrateError : public Failure {
  public:
    enum class Kind {
        Dirty,            // an earlier run left a row with `success` false
        VersionMissing,   // an applied version that this build does not know
        VersionMismatch,  // an applied migration whose text has changed since
        Execute,          // a statement failed; that migration was rolled back
    };
    MigrateError(Kind kind, std::int64_t version, std::string message,
                 std::source_location where = std::source_location::current());
    Kind kind() const { return kind_; }
    std::int64_t version() const { return version_; }

  private:
    Kind kind_;
    std::int64_t version_;
};

// Applies `migrations` (ascending versions) on one connection of `pool`, each in a transaction
// of its own. Migrations committed before a failure stay; the failing one leaves nothing; later
// ones are not tried. Throws `MigrateError`, or the pool's failure when no connection comes.
void run_migrations(Pool& pool, const std::vector<Migration>& migrations);

// The start-up's run of the embedded migrations: false on any failure, which it neither shows
// nor logs (the caller warns the user and goes on).
bool migrate(Pool& pool) noexcept;

}  // namespace oru::db
