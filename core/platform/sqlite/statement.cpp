/*
 * Wraps SQLite's prepare, bind, step, reset and column calls for one statement. Each failing
 * result code becomes a DatabaseError built by Database::errorOf from the connection's state. The
 * handle sits in a unique_ptr whose deleter finalizes it, so neither a throwing constructor nor a
 * destroyed Statement leaves it unfinalized. A caller binds, reads columns while step returns
 * true, and resets to run the statement again.
 */
#include "platform/sqlite/statement.h"

#include "platform/sqlite/database.h"

#include <sqlite3.h>

#include <limits>

namespace sorvalind {

void Statement::Finalize::operator()(sqlite3_stmt* statement) const noexcept {
    sqlite3_finalize(statement);
}

Statement::Statement(sqlite3* database, std::string_view sql) : database_(database) {
    // sqlite3_prepare_v2 takes the length as an int, so a longer view is refused with
    // SQLITE_TOOBIG before the cast.
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw DatabaseError("statement too long", SQLITE_TOOBIG);
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    // Even a failed prepare may hand back a statement to finalize.
    statement_.reset(raw);
    if (code != SQLITE_OK) throw Database::errorOf(database);
    // SQLite answers OK with no statement for text holding only whitespace or comments, and there
    // would be nothing to step.
    if (!raw) throw DatabaseError("empty statement", SQLITE_MISUSE);
}

namespace {

int bindText(sqlite3_stmt* statement, int index, std::optional<std::string_view> value,
             sqlite3_destructor_type lifetime) {
    if (!value) return sqlite3_bind_null(statement, index);
    // SQLite reads a null pointer as NULL, and an empty view may have one:
    // the empty text must stay a text.
    const char* data = value->data() ? value->data() : "";
    // The size goes over as a 64-bit count, so no int limit applies here. SQLITE_TRANSIENT has
    // SQLite copy the bytes; SQLITE_STATIC has it read them in place until the binding is replaced
    // or cleared.
    return sqlite3_bind_text64(statement, index, data, value->size(), lifetime, SQLITE_UTF8);
}

} // namespace

void Statement::bind(int index, std::optional<std::string_view> value) {
    if (bindText(statement_.get(), index, value, SQLITE_TRANSIENT) != SQLITE_OK)
        throw Database::errorOf(database_);
}

void Statement::bindBorrowed(int index, std::optional<std::string_view> value) {
    if (bindText(statement_.get(), index, value, SQLITE_STATIC) != SQLITE_OK)
        throw Database::errorOf(database_);
}

bool Statement::step() {
    int code = sqlite3_step(statement_.get());
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    throw Database::errorOf(database_);
}

void Statement::reset() noexcept {
    sqlite3_reset(statement_.get());
    // Clearing the bindings after the reset drops every pointer to borrowed text, so a caller of
    // bindBorrowed may change its text once reset returns.
    sqlite3_clear_bindings(statement_.get());
}

std::optional<std::string_view> Statement::columnText(int column) const noexcept {
    auto* text = sqlite3_column_text(statement_.get(), column);
    if (!text) return std::nullopt;
    // Asked after sqlite3_column_text, so the count is of the UTF-8 text that call produced,
    // including when a number or blob was converted.
    auto size = sqlite3_column_bytes(statement_.get(), column);
    return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::int64_t Statement::columnInt64(int column) const noexcept {
    return sqlite3_column_int64(statement_.get(), column);
}

int Statement::columnInt(int column) const noexcept {
    return sqlite3_column_int(statement_.get(), column);
}

bool Statement::columnIsNull(int column) const noexcept {
    // The stored type of the value; columnInt and columnInt64 read NULL as 0, so this is how a
    // caller tells them apart.
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

} // namespace sorvalind
