/*
 * Reads and writes rows of the config table through the pool: a lookup by key that yields the
 * value column, and a two-statement upsert sent as one text on one acquired connection.
 */
#include "utils/helpers/store.hpp"

#include "utils/helpers/db.hpp"

namespace oru {

namespace {

constexpr std::string_view kSelectConfig = "SELECT * FROM config WHERE key = ?";

// Both statements in one text; its parameters are value, key, key, value.
constexpr std::string_view kUpsertConfig =
    "\n"
    "        UPDATE \"config\" SET \"value\" = ? WHERE \"key\" = ?;\n"
    "        INSERT OR IGNORE INTO \"config\" (\"key\", \"value\") VALUES(?, ?);\n"
    "        ";
// The assertion fixes the text's exact length, so any change to it, white space included, stops
// the build.
static_assert(kUpsertConfig.size() == 136);

}  // namespace

std::optional<std::string> get_config(db::Pool& pool, std::string_view key) {
    return pool.fetch_optional<std::string>(kSelectConfig, db::params(key),
                                            [](const db::Row& row) { return row.text("value"); });
}

void set_config(db::Pool& pool, std::string_view key, std::string_view value) {
    // Parameters bind in text order: value and key for the update, then key and value for the
    // insert.
    pool.acquire()->execute_many(kUpsertConfig, db::params(value, key, key, value));
}

}  // namespace oru
