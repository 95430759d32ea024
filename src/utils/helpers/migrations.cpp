/*
 * Applies the embedded SQL migrations in version order and records each one in a bookkeeping table
 * named by kMigrationsTable. load_migrations turns file names of the form
 * <version>_<description>.sql into sorted, checksummed Migration values. run_migrations stops when
 * the table shows a partial run, a recorded version missing from the files, or a recorded checksum
 * that differs from the file's SHA-384. Otherwise it applies each unrecorded migration in its own
 * transaction. migrate wraps both steps for start-up and reduces any failure to false.
 */
#include "utils/helpers/migrations.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>

#include "utils/helpers/db.hpp"

namespace oru::db {

namespace {

std::string table_sql(std::string_view text_before, std::string_view text_after) {
    std::string out(text_before);
    out += kMigrationsTable;
    out += text_after;
    return out;
}

// Each static builds its statement once, with kMigrationsTable joined into it.
const std::string& create_table_sql() {
    static const std::string sql = table_sql("CREATE TABLE IF NOT EXISTS ", R"( (
    version BIGINT PRIMARY KEY,
    description TEXT NOT NULL,
    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
    success BOOLEAN NOT NULL,
    checksum BLOB NOT NULL,
    execution_time BIGINT NOT NULL
);)");
    return sql;
}

const std::string& dirty_sql() {
    static const std::string sql =
        table_sql("SELECT version FROM ", " WHERE success = false ORDER BY version LIMIT 1");
    return sql;
}

const std::string& applied_sql() {
    static const std::string sql = table_sql("SELECT version, checksum FROM ", " ORDER BY version");
    return sql;
}

const std::string& insert_sql() {
    static const std::string sql = table_sql(
        "INSERT INTO ",
        " (version, description, success, checksum, execution_time) VALUES (?, ?, TRUE, ?, -1)");
    return sql;
}

const std::string& timing_sql() {
    static const std::string sql =
        table_sql("UPDATE ", " SET execution_time = ? WHERE version = ?");
    return sql;
}

}  // namespace

Checksum sha384(std::string_view bytes) {
    Checksum out{};
    unsigned int size = 0;
    // Fails unless the digest succeeds and its length matches the array's size.
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &size, EVP_sha384(), nullptr) != 1 ||
        size != out.size()) {
        fail("SHA-384 digest failed");
    }
    return out;
}

std::string to_hex(const Checksum& checksum) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(checksum.size() * 2);
    for (std::uint8_t b : checksum) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0f];
    }
    return out;
}

std::vector<Migration> load_migrations(const std::vector<EmbeddedMigration>& files) {
    std::vector<Migration> out;
    out.reserve(files.size());
    for (const auto& f : files) {
        const std::string_view name = f.file_name;
        // For "0003_add_visits.sql" the underscore is at 4, which gives version 3 and description
        // "add_visits". The last check rejects an empty description, as in "3_.sql", where 2 >= 6
        // - 4.
        const auto underscore = name.find('_');
        if (underscore == std::string_view::npos || underscore == 0 || !name.ends_with(".sql") ||
            underscore + 1 >= name.size() - 4) {
            fail("migration file name not of the form <version>_<description>.sql: " +
                 std::string(name));
        }
        std::int64_t version = 0;
        const auto [end, ec] = std::from_chars(name.data(), name.data() + underscore, version);
        // from_chars must consume everything before the underscore, so "3a_x.sql" fails, and
        // "-1_x.sql" parses but is rejected as negative.
        if (ec != std::errc() || end != name.data() + underscore || version < 0) {
            fail("migration file name does not start with a version: " + std::string(name));
        }
        const std::string_view description =
            name.substr(underscore + 1, name.size() - 4 - underscore - 1);
        out.push_back({version, std::string(description), f.text, sha384(f.text)});
    }
    // Sorting makes the order of application independent of the embedding order, and it puts
    // duplicates next to each other so one pass finds them.
    std::sort(out.begin(), out.end(),
              [](const Migration& a, const Migration& b) { return a.version < b.version; });
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (out[i].version == out[i - 1].version) {
            fail("two migrations share the version " + std::to_string(out[i].version));
        }
    }
    return out;
}

MigrateError::MigrateError(Kind kind, std::int64_t version, std::string message,
                           std::source_location where)
    : Failure(std::move(message), where), kind_(kind), version_(version) {}

void run_migrations(Pool& pool, const std::vector<Migration>& migrations) {
    auto conn = pool.acquire();
    conn->execute(create_table_sql());

    std::optional<std::int64_t> dirty;
    // Only the lowest unsuccessful version is reported.
    conn->query_first(dirty_sql(), {}, [&](const Row& row) { dirty = row.integer("version"); });
    if (dirty) {
        throw MigrateError(MigrateError::Kind::Dirty, *dirty,
                           "migration " + std::to_string(*dirty) + " is partially applied");
    }

    std::map<std::int64_t, Blob> applied;
    conn->query(applied_sql(), {}, [&](const Row& row) {
        applied.emplace(row.integer("version"), row.blob("checksum"));
    });
    // This check runs before any migration is applied, so a build lacking a recorded version
    // changes nothing.
    for (const auto& [version, _] : applied) {
        const bool known = std::any_of(migrations.begin(), migrations.end(),
                                       [&](const Migration& m) { return m.version == version; });
        if (!known) {
            throw MigrateError(MigrateError::Kind::VersionMissing, version,
                               "migration " + std::to_string(version) +
                                   " was previously applied but is missing in the resolved "
                                   "migrations");
        }
    }

    for (const Migration& m : migrations) {
        if (auto found = applied.find(m.version); found != applied.end()) {
            // Comparing both ranges also fails when the stored blob's length differs from the
            // checksum's.
            if (!std::equal(found->second.begin(), found->second.end(), m.checksum.begin(),
                            m.checksum.end())) {
                throw MigrateError(MigrateError::Kind::VersionMismatch, m.version,
                                   "migration " + std::to_string(m.version) +
                                       " was previously applied but has been modified");
            }
            continue;
        }
        try {
            // The script and its record commit together; if either throws, the Transaction's
            // destructor rolls both back, so a failed migration leaves no row.
            Transaction tx(*conn);
            const auto start = std::chrono::steady_clock::now();
            conn->execute_script(m.sql);
            conn->execute(insert_sql(), params(m.version, m.description,
                                               Blob(m.checksum.begin(), m.checksum.end())));
            tx.commit();
            const auto took = std::chrono::steady_clock::now() - start;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(took).count();
            // This runs after the commit, so the timing is not part of the migration's
            // all-or-nothing change.
            conn->execute(timing_sql(), params(static_cast<std::int64_t>(ns), m.version));
        } catch (const Error& e) {
            throw MigrateError(
                MigrateError::Kind::Execute, m.version,
                "while executing migration " + std::to_string(m.version) + ": " + e.what());
        }
    }
}

// Any exception gives false, including a bad file name or a digest failure from load_migrations,
// and nothing is logged here.
bool migrate(Pool& pool) noexcept {
    try {
        run_migrations(pool, load_migrations(embedded_migrations()));
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace oru::db
