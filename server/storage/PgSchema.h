#pragma once
#include <cstddef>

#include "storage/PgConnection.h"

namespace citydrive::server {

// The server's tables in PostgreSQL: the same tables, constraints, indexes,
// kept totals and seed rows as the SQLite file at its latest version.
class PgSchema {
  public:
    static std::size_t Latest();
    // Applies the versions this database lacks, up to `upTo`, in one
    // transaction under an advisory lock: servers that start together on
    // one database apply each version once, and the others wait for it and
    // then find it done. Refuses a database newer than this server.
    static std::size_t Migrate(PgConnection& db, std::size_t upTo = Latest());
    // 0 for a database without our tables.
    static std::size_t Version(PgConnection& db);
};

}  // namespace citydrive::server
