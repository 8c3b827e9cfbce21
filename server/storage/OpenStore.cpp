/*
 * Picks the store from the address alone: a PostgreSQL scheme leads to PgStore, and any other text
 * is taken as the path of an SQLite file.
 */
#include "storage/OpenStore.h"

#include "storage/PgConnection.h"
#include "storage/PgSchema.h"
#include "storage/PgStore.h"
#include "storage/SqliteStore.h"

namespace citydrive::server {

bool IsPostgresAddress(const std::string& address) {
    return address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0;
}

std::shared_ptr<Store> OpenStore(const std::string& address, std::size_t pgConnections) {
    if (IsPostgresAddress(address)) {
        return std::make_shared<PgStore>(address, pgConnections);
    }
    return std::make_shared<SqliteStore>(address);
}

bool StoreExists(const std::string& address) {
    if (IsPostgresAddress(address)) {
        // A database that cannot be reached throws: that is not "no store".
        PgConnection db(address);
        // A reachable database whose schema version is 0 does not count as a store.
        return PgSchema::Version(db) > 0;
    }
    // A directory at that path is not a store either.
    return std::filesystem::is_regular_file(address);
}

}  // namespace citydrive::server
