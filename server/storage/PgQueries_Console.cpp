#include <string>

#include "storage/PgQueries.h"

namespace citydrive::server {

std::optional<PlayerRecord> PgQueries::FindPlayer(std::int64_t userId) {
    const PgResult row = db_.Query(
        "SELECT u.id, u.email, u.referral_code, u.balance, u.earned, u.login_version, "
        "u.created_at, COALESCE(r.email, '') FROM users AS u "
        "LEFT JOIN users AS r ON r.id = u.referred_by WHERE u.id = $1",
        {userId});
    if (row.Rows() == 0) {
        return std::nullopt;
    }
    return PlayerRecord{row.Int(0, 0), row.Text(0, 1), row.Text(0, 2), row.Int(0, 3),
                        row.Int(0, 4), row.Int(0, 5),  row.Int(0, 6),  row.Text(0, 7)};
}

std::vector<LedgerEntry> PgQueries::LedgerOf(std::int64_t userId, std::int64_t limit,
                                             std::int64_t offset) {
    const PgResult rows = db_.Query(
        "SELECT id, amount, kind, label, created_at FROM ledger WHERE user_id = $1 "
        "ORDER BY id DESC LIMIT $2 OFFSET $3",
        {userId, limit, offset});
    std::vector<LedgerEntry> entries;
    entries.reserve(static_cast<std::size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) {
        entries.push_back(
            {rows.Int(i, 0), rows.Int(i, 1), rows.Text(i, 2), rows.Text(i, 3), rows.Int(i, 4)});
    }
    return entries;
}

std::int64_t PgQueries::CountLedgerRows(std::int64_t userId) {
    return db_.Query("SELECT COUNT(*) FROM ledger WHERE user_id = $1", {userId}).Int(0, 0);
}

ConsoleFigures PgQueries::Figures(std::int64_t earnedSinceMs) {
    ConsoleFigures figures;
    const PgResult users = db_.Query("SELECT COUNT(*), COALESCE(SUM(balance), 0) FROM users");
    figures.players = users.Int(0, 0);
    figures.pointsInCirculation = users.Int(0, 1);
    figures.pointsEarnedSince = db_.Query(
                                       "SELECT COALESCE(SUM(amount), 0) FROM ledger "
                                       "WHERE created_at >= $1 AND kind = 'score' AND amount > 0",
                                       {earnedSinceMs})
                                    .Int(0, 0);
    return figures;
}

std::optional<StoredOperator> PgQueries::FindOperator(const std::string& email) {
    const PgResult row = db_.Query(
        "SELECT id, email, password_hash, revoked FROM operators WHERE email = $1", {email});
    if (row.Rows() == 0) {
        return std::nullopt;
    }
    return StoredOperator{row.Int(0, 0), row.Text(0, 1), row.Text(0, 2), row.Int(0, 3) != 0};
}

std::optional<FoundOperatorSession> PgQueries::FindOperatorSession(const std::string& tokenHash) {
    const PgResult row = db_.Query(
        "SELECT s.token_hash, s.operator_id, s.csrf_token, s.created_at, s.last_seen_at, o.email "
        "FROM operator_sessions AS s JOIN operators AS o ON o.id = s.operator_id "
        "WHERE s.token_hash = $1 AND o.revoked = 0",
        {tokenHash});
    if (row.Rows() == 0) {
        return std::nullopt;
    }
    return FoundOperatorSession{
        {row.Text(0, 0), row.Int(0, 1), row.Text(0, 2), row.Int(0, 3), row.Int(0, 4)},
        row.Text(0, 5)};
}

std::vector<AuditRow> PgQueries::AuditTrail(std::int64_t limit, std::int64_t offset) {
    const PgResult rows = db_.Query(
        "SELECT id, operator_email, action, detail, client_address, created_at FROM audit_log "
        "ORDER BY id DESC LIMIT $1 OFFSET $2",
        {limit, offset});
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
    return db_.Query(
                  "INSERT INTO operators (email, password_hash, revoked, created_at) "
                  "VALUES ($1, $2, 0, $3) ON CONFLICT (email) DO NOTHING",
                  {email, passwordHash, nowMs})
               .Affected() == 1;
}

bool PgQueries::RevokeOperator(const std::string& email) {
    if (db_.Query("UPDATE operators SET revoked = 1 WHERE email = $1", {email}).Affected() == 0) {
        return false;
    }
    db_.Query(
        "DELETE FROM operator_sessions WHERE operator_id IN "
        "(SELECT id FROM operators WHERE email = $1)",
        {email});
    return true;
}

void PgQueries::AddOperatorSession(const OperatorSession& session) {
    db_.Query(
        "INSERT INTO operator_sessions (token_hash, operator_id, csrf_token, created_at, "
        "last_seen_at) VALUES ($1, $2, $3, $4, $5)",
        {session.tokenHash, session.operatorId, session.csrfToken, session.createdAtMs,
         session.lastSeenAtMs});
}

void PgQueries::TouchOperatorSession(const std::string& tokenHash, std::int64_t nowMs) {
    db_.Query("UPDATE operator_sessions SET last_seen_at = $1 WHERE token_hash = $2",
              {nowMs, tokenHash});
}

void PgQueries::EndOperatorSession(const std::string& tokenHash) {
    db_.Query("DELETE FROM operator_sessions WHERE token_hash = $1", {tokenHash});
}

std::int64_t PgQueries::AddAuditRow(const AuditRow& row) {
    return db_
        .Query(
            "INSERT INTO audit_log (operator_email, action, detail, client_address, created_at) "
            "VALUES ($1, $2, $3, $4, $5) RETURNING id",
            {row.operatorEmail, row.action, row.detail, row.clientAddress, row.createdAtMs})
        .Int(0, 0);
}

}  // namespace citydrive::server
