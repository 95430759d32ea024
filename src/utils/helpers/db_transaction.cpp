// The database layer's transactions and savepoints.

#include "utils/helpers/db.hpp"

namespace oru::db {

Transaction::Transaction(Connection& conn, std::source_location where) : conn_(conn) {
    conn_.execute("BEGIN IMMEDIATE", {}, where);
}

Transaction::~Transaction() {
    if (done_ || !conn_.in_transaction()) return;  // SQLite may have rolled back already
    try {
        conn_.execute("ROLLBACK");
    } catch (...) {
        // The pool rolls back or drops the connection when it comes back.
    }
}

void Transaction::commit(std::source_location where) {
    conn_.execute("COMMIT", {}, where);
    done_ = true;
}

namespace {
std::string quoted_identifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}
}  // namespace

Savepoint::Savepoint(Connection& conn, std::string name, std::source_location where)
    : conn_(conn), name_(quoted_identifier(name)) {
    conn_.execute("SAVEPOINT " + name_, {}, where);
}

Savepoint::~Savepoint() {
    if (done_ || !conn_.in_transaction()) return;
    try {
        conn_.execute("ROLLBACK TO " + name_);
        conn_.execute("RELEASE " + name_);
    } catch (...) {
    }
}

void Savepoint::release(std::source_location where) {
    conn_.execute("RELEASE " + name_, {}, where);
    done_ = true;
}

}  // namespace oru::db
