#pragma once
// While it lives, a statement running on the connection ends with
// SQLITE_INTERRUPT soon after a stop is requested on the token: SQLite asks
// every thousand or so steps of its virtual machine, so even one long
// statement (a delete of thousands of rows, an index merge) gives way within
// a millisecond or two. An interrupted write inside a transaction leaves the
// transaction to be rolled back. The connection's thread only; not movable,
// one at a time per connection.

#include "platform/sqlite/database.h"

#include <stop_token>

namespace sorvalind {

class StopInterruption {
public:
    StopInterruption(Database& database, std::stop_token stop);
    ~StopInterruption();
    StopInterruption(const StopInterruption&) = delete;
    StopInterruption& operator=(const StopInterruption&) = delete;

private:
    Database& database_;
    std::stop_token stop_;
};

} // namespace sorvalind
