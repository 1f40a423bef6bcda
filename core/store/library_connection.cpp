/*
 * Wraps one SQLite database for the library store. Prepared statements are cached by SQL text and
 * lent out as a Lease, which resets the statement and marks it free again when it goes out of
 * scope. A text already being stepped, or one that arrives once the cache is full, gets a
 * statement owned by its lease alone. Helpers bind parameters, step to the end or read the first
 * column of the first row. An optional background checkpointer is bracketed by BulkWrite; close()
 * and the destructor drop it and the cached statements before the database closes.
 */
#include "store/library_connection.h"

#include "store/log_checkpointer.h"

#include <sqlite3.h>

namespace sorvalind {
namespace {

// Queries built from filters come in a bounded number of shapes; the limit
// only keeps an unexpected stream of distinct texts from growing the cache.
constexpr std::size_t cacheLimit = 128;

} // namespace

LibraryConnection::LibraryConnection(Database database, std::shared_ptr<RevisionCounters> counters,
                                     const WallClock& wallClock)
    : database_(std::move(database)), counters_(std::move(counters)), wallClock_(wallClock) {}

LibraryConnection::~LibraryConnection() {
    checkpointer_.reset();
    // Statements first: the connection closes cleanly only without them.
    cache_.clear();
}

LibraryConnection::Lease::Lease(Statement* statement, bool* inUse, std::unique_ptr<Statement> owned) noexcept
    : statement_(statement), inUse_(inUse), owned_(std::move(owned)) {}

LibraryConnection::Lease::Lease(Lease&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), inUse_(std::exchange(other.inUse_, nullptr)),
      owned_(std::move(other.owned_)) {}

// A moved-from lease has no statement and does nothing; an owned statement is reset here and then
// freed with the lease.
LibraryConnection::Lease::~Lease() {
    if (!statement_) return;
    statement_->reset();
    if (inUse_) *inUse_ = false;
}

// Without a background checkpointer both ends of the bracket do nothing.
LibraryConnection::BulkWrite::BulkWrite(LibraryConnection& connection) noexcept
    : checkpointer_(connection.checkpointer_.get()) {
    if (checkpointer_) checkpointer_->beginBulkWrite();
}

LibraryConnection::BulkWrite::~BulkWrite() {
    if (checkpointer_) checkpointer_->endBulkWrite();
}

Database& LibraryConnection::database() {
    if (!database_.isOpen()) throw DatabaseError(libraryClosedMessage);
    return database_;
}

// Calling close() again does nothing; every later database() call throws DatabaseError.
void LibraryConnection::close() {
    if (!database_.isOpen()) return;
    checkpointer_.reset();
    cache_.clear();
    database_.close();
    genreIndex.reset();
}

void LibraryConnection::checkpointInBackground(const std::string& path) {
    checkpointer_ = std::make_unique<LogCheckpointer>(path, database());
}

// Three cases: a free cached statement is reused; an unknown text is prepared and cached while
// fewer than 128 are held; anything else falls through to an uncached statement.
LibraryConnection::Lease LibraryConnection::lease(std::string_view sql) {
    auto& database = this->database();
    auto found = cache_.find(sql);
    if (found != cache_.end()) {
        if (!found->second->inUse) {
            found->second->inUse = true;
            return Lease(&found->second->statement, &found->second->inUse, nullptr);
        }
    } else if (cache_.size() < cacheLimit) {
        // The entry lives behind a unique_ptr, so the pointers handed to the lease stay valid
        // however the map grows.
        auto cached = std::make_unique<Cached>(Cached{database.prepare(sql)});
        auto* entry = cached.get();
        cache_.emplace(std::string(sql), std::move(cached));
        entry->inUse = true;
        return Lease(&entry->statement, &entry->inUse, nullptr);
    }
    // The same text is already being stepped further up the stack, or the
    // cache is full: a statement of its own for this use.
    auto owned = std::make_unique<Statement>(database.prepare(sql));
    auto* statement = owned.get();
    return Lease(statement, nullptr, std::move(owned));
}

// Returns a counter the caller may update in place; when 128 texts are held the whole map is
// cleared, so every text's count starts again at 0.
std::size_t& LibraryConnection::expectedRows(std::string_view sql) {
    auto found = rowCounts_.find(sql);
    if (found != rowCounts_.end()) return found->second;
    if (rowCounts_.size() >= cacheLimit) rowCounts_.clear();
    return rowCounts_.emplace(std::string(sql), 0).first->second;
}

// SQLite numbers parameters from 1, so the first binding goes to index 1.
void LibraryConnection::bindAll(Statement& statement, const Binding* first, std::size_t count) {
    for (std::size_t index = 0; index < count; ++index)
        statement.bind(static_cast<int>(index + 1), first[index]);
}

LibraryConnection::Lease LibraryConnection::statement(std::string_view sql,
                                                      std::initializer_list<Binding> bindings) {
    auto result = lease(sql);
    bindAll(*result, bindings.begin(), bindings.size());
    return result;
}

LibraryConnection::Lease LibraryConnection::statement(std::string_view sql,
                                                      const std::vector<Binding>& bindings) {
    auto result = lease(sql);
    bindAll(*result, bindings.data(), bindings.size());
    return result;
}

std::int64_t LibraryConnection::run(std::string_view sql, std::initializer_list<Binding> bindings) {
    return run(sql, std::span<const Binding>(bindings.begin(), bindings.size()));
}

std::int64_t LibraryConnection::run(std::string_view sql, const std::vector<Binding>& bindings) {
    return run(sql, std::span<const Binding>(bindings));
}

std::int64_t LibraryConnection::run(std::string_view sql, std::span<const Binding> bindings) {
    auto lease = this->lease(sql);
    // The texts outlive this call, and the lease resets the statement,
    // clearing its bindings, before the call returns: SQLite need not copy
    // them (a first sync binds every song's whole JSON text).
    for (std::size_t index = 0; index < bindings.size(); ++index)
        lease->bindBorrowed(static_cast<int>(index + 1), bindings[index]);
    // Steps until no row is left; the result is the change count of this statement, read after it
    // finished.
    while (lease->step()) {
    }
    return database_.changes();
}

std::string_view LibraryConnection::jsonColumn(const Statement& statement) {
    auto text = statement.columnText(0);
    // A SQL NULL in the json column is reported as a DatabaseError with SQLITE_MISMATCH rather
    // than as an empty text.
    if (!text) throw DatabaseError("A stored row has no JSON text", SQLITE_MISMATCH);
    return *text;
}

std::optional<std::string> LibraryConnection::text(std::string_view sql,
                                                   std::initializer_list<Binding> bindings) {
    auto lease = statement(sql, bindings);
    // No row and a NULL value both give none, so callers cannot tell them apart.
    if (!lease->step()) return std::nullopt;
    auto value = lease->columnText(0);
    if (!value) return std::nullopt;
    return std::string(*value);
}

std::optional<std::int64_t> LibraryConnection::integer(std::string_view sql,
                                                       std::initializer_list<Binding> bindings) {
    auto lease = statement(sql, bindings);
    if (!lease->step()) return std::nullopt;
    return lease->columnInt64(0);
}

// The table name is pasted into the SQL while the id is bound; each table thus gives its own
// cached statement text.
std::optional<std::string> LibraryConnection::storedJSON(std::string_view table, const std::string& id) {
    std::string sql = "SELECT json FROM ";
    sql += table;
    sql += " WHERE id=?";
    return text(sql, {id});
}

} // namespace sorvalind
