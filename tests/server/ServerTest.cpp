/*
 * Runs SQL straight against the store behind the backend under test, over a connection that lives
 * only for the call: the PostgreSQL database if the fixture made one, else the SQLite file in the
 * server's data directory.
 */
#include "ServerTest.h"

#include "storage/PgConnection.h"
#include "storage/SqliteConnection.h"

namespace citydrive::server::testing {

std::int64_t ServerTest::SqlNumber(const std::string& sql) {
    if (postgres) {
        PgConnection db(postgres->address());
        return db.Query(sql).Int(0, 0);
    }
    SqliteConnection db(server->DataDir() / "citydrive-server.db");
    auto row = db.Prepare(sql);
    row.Step();
    return row.Int(0);
}

void ServerTest::SqlRun(const std::string& sql) {
    if (postgres) {
        PgConnection db(postgres->address());
        db.Exec(sql);
        return;
    }
    SqliteConnection db(server->DataDir() / "citydrive-server.db");
    db.Exec(sql);
}

}  // namespace citydrive::server::testing
