/*
 * Reads and writes what the operator console works with: players, ledgers, operators, their
 * sessions and the audit log. Each method binds its values by position to one or two statements
 * and picks the answer out by column number, so a changed SELECT list needs the same change in the
 * braces here. A lookup without a row gives nullopt, while writes that report success judge by the
 * count of affected rows. None of these methods takes a player's row lock.
 */
#include <string>

#include "storage/PgQueries.h"
#include "storage/SharedSql.h"

namespace citydrive::server {

std::optional<PlayerRecord> PgQueries::FindPlayer(std::int64_t userId) {
    const PgResult row = db_.Query(sql::kFindPlayer.pg(), {userId});
    if (row.Rows() == 0) {
        return std::nullopt;
    }
    // The last column is the referrer's email, which the statement turns into an empty text for a
    // player without one.
    return PlayerRecord{row.Int(0, 0), row.Text(0, 1), row.Text(0, 2), row.Int(0, 3),
                        row.Int(0, 4), row.Int(0, 5),  row.Int(0, 6),  row.Text(0, 7)};
}

std::vector<LedgerEntry> PgQueries::LedgerOf(std::int64_t userId, std::int64_t limit,
                                             std::int64_t offset) {
    // Newest rows first: limit 20 with offset 40 gives the 41st to the 60th newest.
    const PgResult rows = db_.Query(sql::kLedgerOf.pg(), {userId, limit, offset});
    std::vector<LedgerEntry> entries;
    entries.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        entries.push_back(
            {rows.Int(i, 0), rows.Int(i, 1), rows.Text(i, 2), rows.Text(i, 3), rows.Int(i, 4)});
    }
    return entries;
}

std::int64_t PgQueries::CountLedgerRows(std::int64_t userId) {
    // COUNT(*) gives one row even for an unknown player, so reading row 0 holds and yields 0.
    return db_.Query(sql::kCountLedgerRows.pg(), {userId}).Int(0, 0);
}

ConsoleFigures PgQueries::Figures(std::int64_t earnedSinceMs) {
    ConsoleFigures figures;
    const PgResult users = db_.Query(sql::kPlayerTotals.pg());
    figures.players = users.Int(0, 0);
    figures.pointsInCirculation = users.Int(0, 1);
    // A second statement: in a plain read it can see a score committed after the totals above were
    // taken.
    figures.pointsEarnedSince = db_.Query(sql::kPointsEarnedSince.pg(), {earnedSinceMs}).Int(0, 0);
    return figures;
}

std::optional<StoredOperator> PgQueries::FindOperator(const std::string& email) {
    const PgResult row = db_.Query(sql::kFindOperator.pg(), {email});
    if (row.Rows() == 0) {
        return std::nullopt;
    }
    // A revoked operator is found too, with the last field true; only the session lookup leaves
    // them out.
    return StoredOperator{row.Int(0, 0), row.Text(0, 1), row.Text(0, 2), row.Int(0, 3) != 0};
}

std::optional<FoundOperatorSession> PgQueries::FindOperatorSession(const std::string& tokenHash) {
    const PgResult row = db_.Query(sql::kFindOperatorSession.pg(), {tokenHash});
    if (row.Rows() == 0) {
        return std::nullopt;
    }
    // The inner braces fill the session, and the sixth column, the operator's email, stands beside
    // it.
    return FoundOperatorSession{
        {row.Text(0, 0), row.Int(0, 1), row.Text(0, 2), row.Int(0, 3), row.Int(0, 4)},
        row.Text(0, 5)};
}

std::vector<AuditRow> PgQueries::AuditTrail(std::int64_t limit, std::int64_t offset) {
    const PgResult rows = db_.Query(sql::kAuditTrail.pg(), {limit, offset});
    std::vector<AuditRow> trail;
    trail.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        trail.push_back({rows.Int(i, 0), rows.Text(i, 1), rows.Text(i, 2), rows.Text(i, 3),
                         rows.Text(i, 4), rows.Int(i, 5)});
    }
    return trail;
}

bool PgQueries::AddOperator(const std::string& email, const std::string& passwordHash,
                            std::int64_t nowMs) {
    // A taken email inserts nothing, so the count is 0 and the answer false, also when its
    // operator is revoked.
    return db_.Query(sql::kAddOperator.pg(), {email, passwordHash, nowMs}).Affected() == 1;
}

bool PgQueries::RevokeOperator(const std::string& email) {
    // The count is of matched rows, so revoking twice still gives true; only an unknown email
    // gives false.
    if (db_.Query(sql::kRevokeOperator.pg(), {email}).Affected() == 0) {
        return false;
    }
    db_.Query(sql::kEndSessionsOfOperator.pg(), {email});
    return true;
}

void PgQueries::AddOperatorSession(const OperatorSession& session) {
    db_.Query(sql::kAddOperatorSession.pg(),
              {session.tokenHash, session.operatorId, session.csrfToken, session.createdAtMs,
               session.lastSeenAtMs});
}

void PgQueries::TouchOperatorSession(const std::string& tokenHash, std::int64_t nowMs) {
    // The time is bound first, as in the statement's SET; an unknown hash changes no row and is
    // not reported.
    db_.Query(sql::kTouchOperatorSession.pg(), {nowMs, tokenHash});
}

void PgQueries::EndOperatorSession(const std::string& tokenHash) {
    db_.Query(sql::kEndOperatorSession.pg(), {tokenHash});
}

std::int64_t PgQueries::AddAuditRow(const AuditRow& row) {
    // The database picks the id, and RETURNING hands it back as the one row read below.
    return db_
        .Query(
            "INSERT INTO audit_log (operator_email, action, detail, client_address, created_at) "
            "VALUES ($1, $2, $3, $4, $5) RETURNING id",
            {row.operatorEmail, row.action, row.detail, row.clientAddress, row.createdAtMs})
        .Int(0, 0);
}

}  // namespace citydrive::server
