#pragma once
#include <memory>
#include <string>

#include "storage/PgStore.h"
#include "storage/Store.h"

namespace citydrive::server {

// Opens the store at `address`: a file path opens (or creates) an SQLite
// database, a postgresql:// address a PostgreSQL one that several servers
// may share. The schema is brought up to date on open; a damaged or newer
// store is refused with a StorageError. A PostgreSQL store keeps at most
// `pgConnections` connections open.
std::shared_ptr<Store> OpenStore(const std::string& address,
                                 std::size_t pgConnections = PgStore::kDefaultConnections);

// True for a "postgresql://" (or "postgres://") address.
bool IsPostgresAddress(const std::string& address);

// True when a store is at `address` already, without creating one.
bool StoreExists(const std::string& address);

}  // namespace citydrive::server
