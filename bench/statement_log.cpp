#include "statement_log.hpp"

#include <sqlite3.h>

#include <mutex>

namespace oru::bench {

namespace {

std::mutex mutex;
bool recording = false;
std::vector<std::string> recorded;

// A statement is reported once, when it finishes (done, failed, or reset after its first row).
// The start of each run would be reported again for every trigger program it runs, the
// cascades of the foreign keys included, under the same text.
int on_trace(unsigned type, void*, void* statement, void*) {
    if (type != SQLITE_TRACE_PROFILE) return 0;
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql == nullptr) return 0;
    std::string owned = sql;
    if (owned == "SELECT 1" || owned.rfind("PRAGMA ", 0) == 0) return 0;
    std::lock_guard lock(mutex);
    if (recording) recorded.push_back(std::move(owned));
    return 0;
}

int on_open(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, on_trace, nullptr);
    return SQLITE_OK;
}

// SQLite takes the entry point as a plain function pointer and calls it with its real type.
auto entry_point() {
    return reinterpret_cast<void (*)(void)>(&on_open);
}

}  // namespace

StatementLog::StatementLog() {
    sqlite3_auto_extension(entry_point());
}

StatementLog::~StatementLog() {
    sqlite3_cancel_auto_extension(entry_point());
}

std::vector<std::string> StatementLog::record(const std::function<void()>& run) {
    {
        std::lock_guard lock(mutex);
        recorded.clear();
        recording = true;
    }
    run();
    std::lock_guard lock(mutex);
    recording = false;
    return std::move(recorded);
}

}  // namespace oru::bench
