/*
 * Runs the queries of the operator console: player and ledger lookups, totals, operator accounts
 * with their sessions, and the audit log. The methods prepare a statement on db_, bind by 1-based
 * position and read columns by 0-based position, so the SQL and this code must change together. A
 * lookup without a match gives nullopt or an empty vector, while SQLite errors leave as
 * SqliteError. No method opens a transaction; SqliteStore::RunWrite puts a savepoint around each
 * unit of work.
 */
#include <string>

#include "storage/SharedSql.h"
#include "storage/SqliteQueries.h"

namespace citydrive::server {

std::optional<PlayerRecord> SqliteQueries::FindPlayer(std::int64_t userId) {
    auto row = db_.Prepare(sql::kFindPlayer.sqlite());
    row.Bind(1, userId);
    if (!row.Step()) {
        return std::nullopt;
    }
    return PlayerRecord{row.Int(0), row.Text(1), row.Text(2), row.Int(3),
                        row.Int(4), row.Int(5),  row.Int(6),  row.Text(7)};
}

std::vector<LedgerEntry> SqliteQueries::LedgerOf(std::int64_t userId, std::int64_t limit,
                                                 std::int64_t offset) {
    auto rows = db_.Prepare(sql::kLedgerOf.sqlite());
    rows.Bind(1, userId).Bind(2, limit).Bind(3, offset);
    std::vector<LedgerEntry> entries;
    while (rows.Step()) {
        entries.push_back({rows.Int(0), rows.Int(1), rows.Text(2), rows.Text(3), rows.Int(4)});
    }
    return entries;
}

std::int64_t SqliteQueries::CountLedgerRows(std::int64_t userId) {
    auto row = db_.Prepare(sql::kCountLedgerRows.sqlite());
    row.Bind(1, userId);
    // Step's answer is not tested, which relies on the query giving one row even when nothing
    // matches, as an aggregate without GROUP BY does.
    row.Step();
    return row.Int(0);
}

ConsoleFigures SqliteQueries::Figures(std::int64_t earnedSinceMs) {
    ConsoleFigures figures;
    auto users = db_.Prepare(sql::kPlayerTotals.sqlite());
    users.Step();
    figures.players = users.Int(0);
    figures.pointsInCirculation = users.Int(1);
    auto earned = db_.Prepare(sql::kPointsEarnedSince.sqlite());
    earned.Bind(1, earnedSinceMs);
    earned.Step();
    figures.pointsEarnedSince = earned.Int(0);
    return figures;
}

std::optional<StoredOperator> SqliteQueries::FindOperator(const std::string& email) {
    auto row = db_.Prepare(sql::kFindOperator.sqlite());
    row.Bind(1, email);
    if (!row.Step()) {
        return std::nullopt;
    }
    return StoredOperator{row.Int(0), row.Text(1), row.Text(2), row.Int(3) != 0};
}

std::optional<FoundOperatorSession> SqliteQueries::FindOperatorSession(
    const std::string& tokenHash) {
    auto row = db_.Prepare(sql::kFindOperatorSession.sqlite());
    row.Bind(1, tokenHash);
    if (!row.Step()) {
        return std::nullopt;
    }
    // The inner braces take columns 0 to 4 in the order AddOperatorSession binds them; column 5
    // fills the member after that group.
    return FoundOperatorSession{{row.Text(0), row.Int(1), row.Text(2), row.Int(3), row.Int(4)},
                                row.Text(5)};
}

std::vector<AuditRow> SqliteQueries::AuditTrail(std::int64_t limit, std::int64_t offset) {
    auto rows = db_.Prepare(sql::kAuditTrail.sqlite());
    rows.Bind(1, limit).Bind(2, offset);
    std::vector<AuditRow> trail;
    while (rows.Step()) {
        trail.push_back(
            {rows.Int(0), rows.Text(1), rows.Text(2), rows.Text(3), rows.Text(4), rows.Int(5)});
    }
    return trail;
}

bool SqliteQueries::AddOperator(const std::string& email, const std::string& passwordHash,
                                std::int64_t nowMs) {
    db_.Prepare(sql::kAddOperator.sqlite())
        .Bind(1, email)
        .Bind(2, passwordHash)
        .Bind(3, nowMs)
        .Run();
    // The count belongs to the last write on this connection, so it is read before another one
    // runs.
    return db_.Changes() == 1;
}

bool SqliteQueries::RevokeOperator(const std::string& email) {
    db_.Prepare(sql::kRevokeOperator.sqlite()).Bind(1, email).Run();
    if (db_.Changes() == 0) {
        return false;
    }
    // Reached only when the first statement changed a row. Under RunWrite both share one
    // savepoint, so a failure here also takes back the revocation.
    db_.Prepare(sql::kEndSessionsOfOperator.sqlite()).Bind(1, email).Run();
    return true;
}

void SqliteQueries::AddOperatorSession(const OperatorSession& session) {
    db_.Prepare(sql::kAddOperatorSession.sqlite())
        .Bind(1, session.tokenHash)
        .Bind(2, session.operatorId)
        .Bind(3, session.csrfToken)
        .Bind(4, session.createdAtMs)
        .Bind(5, session.lastSeenAtMs)
        .Run();
}

void SqliteQueries::TouchOperatorSession(const std::string& tokenHash, std::int64_t nowMs) {
    // The time is bound first and the hash second, the reverse of the method's parameters.
    db_.Prepare(sql::kTouchOperatorSession.sqlite()).Bind(1, nowMs).Bind(2, tokenHash).Run();
}

void SqliteQueries::EndOperatorSession(const std::string& tokenHash) {
    db_.Prepare(sql::kEndOperatorSession.sqlite()).Bind(1, tokenHash).Run();
}

std::int64_t SqliteQueries::AddAuditRow(const AuditRow& row) {
    // The id is left to SQLite, whose AUTOINCREMENT does not reuse old ones. The table's triggers
    // refuse updates and deletes, so the row has to be complete at insert.
    db_.Prepare(
           "INSERT INTO audit_log (operator_email, action, detail, client_address, created_at) "
           "VALUES (?, ?, ?, ?, ?)")
        .Bind(1, row.operatorEmail)
        .Bind(2, row.action)
        .Bind(3, row.detail)
        .Bind(4, row.clientAddress)
        .Bind(5, row.createdAtMs)
        .Run();
    return db_.LastInsertId();
}

}  // namespace citydrive::server
