/*
 * Wraps one libpq connection: opens and configures it, runs statements and feeds COPY. Query,
 * Prepared and Exec pass their results through Checked, which turns a failure into a PgError
 * carrying the SQL state. CopyIn drives the longer COPY exchange itself and uses Checked at its
 * start and end. Statement names already prepared are remembered per connection, as the server
 * keeps them per session.
 */
#include "storage/PgConnection.h"

#include "platform/base/Log.h"
#include "storage/PgError.h"

namespace citydrive::server {

namespace {

// libpq ends its messages with a newline, which would break up log lines and the errors built
// around them.
std::string Trimmed(const char* message) {
    std::string text = message != nullptr ? message : "unknown error";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

void LogNotice(void* /*unused*/, const char* message) {
    Log().warn("postgresql: {}", Trimmed(message));
}

}  // namespace

PgConnection::PgConnection(const std::string& address) {
    if (address.rfind("postgresql://", 0) != 0 && address.rfind("postgres://", 0) != 0) {
        throw PgError("not a postgresql:// address: " + Redacted(address));
    }
    conn_ = PQconnectdb(address.c_str());
    // libpq returns null only when it cannot allocate the connection object; other failures show
    // in its status.
    if (conn_ == nullptr) {
        throw PgError("out of memory");
    }
    if (PQstatus(conn_) != CONNECTION_OK) {
        // The text belongs to the connection, so it is copied before PQfinish frees it. The
        // connection is closed here because a constructor that throws gets no destructor call.
        const std::string message = Trimmed(PQerrorMessage(conn_));
        PQfinish(conn_);
        throw PgError("cannot connect to " + Redacted(address) + ": " + message, "08001");
    }
    // From here on the server converts between its own encoding and UTF-8, whatever the client's
    // environment says.
    if (PQsetClientEncoding(conn_, "UTF8") != 0) {
        const std::string message = Trimmed(PQerrorMessage(conn_));
        PQfinish(conn_);
        throw PgError("cannot use UTF8: " + message);
    }
    // Notices below a warning (a table that already exists) are noise.
    PQsetNoticeProcessor(conn_, LogNotice, nullptr);
    Exec("SET client_min_messages = warning");
    // careful: an answer goes out only after its commit is on disk; a
    // server configured not to wait for that is overruled for our sessions,
    // while a stricter setting (waiting for standbys too) is kept.
    Exec(
        "SELECT set_config('synchronous_commit', 'on', false) "
        "WHERE current_setting('synchronous_commit') IN ('off', 'local')");
}

PgConnection::~PgConnection() { PQfinish(conn_); }

PgResult PgConnection::Query(std::string_view sql, std::initializer_list<PgParam> params) {
    return Query(sql, std::vector<PgParam>(params));
}

namespace {

// libpq's view of the values, which point into `params`.
struct PgValues {
    // The vector must outlive this object and stay unchanged. A NULL is passed as a null pointer,
    // which keeps it apart from an empty string; libpq uses the lengths only for binary values.
    explicit PgValues(const std::vector<PgParam>& params) {
        values.reserve(params.size());
        for (const PgParam& param : params) {
            values.push_back(param.IsNull() ? nullptr : param.Value().c_str());
            lengths.push_back(param.IsNull() ? 0 : static_cast<int>(param.Value().size()));
            formats.push_back(param.IsBinary() ? 1 : 0);
        }
    }
    int count() const { return static_cast<int>(values.size()); }
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
};

}  // namespace

PgResult PgConnection::Query(std::string_view sql, const std::vector<PgParam>& params) {
    const PgValues v(params);
    const std::string text(sql);
    // The null type list lets the server infer the parameter types, and the last 0 asks for
    // results as text. This call accepts a single statement only.
    return Checked(PQexecParams(conn_, text.c_str(), v.count(), nullptr, v.values.data(),
                                v.lengths.data(), v.formats.data(), 0),
                   sql);
}

PgResult PgConnection::Prepared(const std::string& name, std::string_view sql,
                                std::initializer_list<PgParam> params) {
    // A named copy, because the pointers in PgValues must stay good until the statement has run.
    const std::vector<PgParam> values(params);
    const PgValues v(values);
    // The name is recorded only after the prepare succeeded, so a failed one is tried again on the
    // next call. Once it is recorded, sql serves only for error messages.
    if (prepared_.find(name) == prepared_.end()) {
        const std::string text(sql);
        Checked(PQprepare(conn_, name.c_str(), text.c_str(), v.count(), nullptr), sql);
        prepared_.insert(name);
    }
    return Checked(PQexecPrepared(conn_, name.c_str(), v.count(), v.values.data(), v.lengths.data(),
                                  v.formats.data(), 0),
                   sql);
}

void PgConnection::Exec(std::string_view sql) {
    const std::string text(sql);
    Checked(PQexec(conn_, text.c_str()), sql);
}

PgResult PgConnection::Checked(PGresult* raw, std::string_view sql) {
    PgResult result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    // A COPY status is not among the accepted ones, so a COPY sent through Query or Exec ends in
    // an error.
    if (raw != nullptr &&
        (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)) {
        return result;
    }
    const char* state = raw != nullptr ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    // Without a result there is no message of its own to read, so the connection's last error is
    // used.
    const std::string message =
        Trimmed(raw != nullptr ? PQresultErrorMessage(raw) : PQerrorMessage(conn_));
    // The head of the statement tells which one failed; values are never in it.
    // A lost connection comes without a state of the server's.
    const std::string named = state != nullptr ? state : (IsBroken() ? "08006" : "");
    throw PgError(message + " (in: " + std::string(sql.substr(0, 80)) + ")", named);
}

// Runs the protocol in order: start, lines, end, then all results. An exception from the feed is
// held back until the copy has been ended, and is then thrown as a PgError with the same text.
std::int64_t PgConnection::CopyIn(std::string_view copyStatement,
                                  const std::function<bool(std::string& line)>& next) {
    const std::string text(copyStatement);
    PGresult* started = PQexec(conn_, text.c_str());
    // Checked throws if the statement failed. The second throw is for one that succeeded without
    // being a COPY FROM STDIN, such as a SELECT.
    if (PQresultStatus(started) != PGRES_COPY_IN) {
        Checked(started, copyStatement);
        throw PgError("not a COPY FROM STDIN: " + text.substr(0, 80));
    }
    PQclear(started);
    std::string line;
    bool sent = true;
    std::string failure;
    try {
        while (sent) {
            // The feed appends, so the last line must go first; the buffer's memory is reused.
            line.clear();
            if (!next(line)) {
                break;
            }
            // A failed send only ends the loop; the reason is reported by Checked at the end.
            sent = PQputCopyData(conn_, line.data(), static_cast<int>(line.size())) == 1;
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // careful: a failed feed must still end the copy, or the connection
    // stays in the middle of it; ending it with an error undoes it.
    PQputCopyEnd(conn_, failure.empty() && sent ? nullptr : "the copy was stopped");
    // The first result tells how the COPY went. The loop after it reads until null, as libpq
    // accepts no new command before that.
    PGresult* ended = PQgetResult(conn_);
    for (PGresult* more = PQgetResult(conn_); more != nullptr; more = PQgetResult(conn_)) {
        PQclear(more);
    }
    // The feed's own error goes first, as the server's would only say that the copy was stopped.
    if (!failure.empty()) {
        PQclear(ended);
        throw PgError(failure);
    }
    return Checked(ended, copyStatement).Affected();
}

// Tabs separate fields and newlines end rows, so both are escaped inside a value, as is the
// backslash. A value that is itself the two characters \N is written as \\N and so is not read as
// NULL.
void PgConnection::AppendCopyField(std::string& line, const std::optional<std::string_view>& value,
                                   bool last) {
    if (!value) {
        line += "\\N";
    } else {
        for (const char c : *value) {
            switch (c) {
                case '\\':
                    line += "\\\\";
                    break;
                case '\t':
                    line += "\\t";
                    break;
                case '\n':
                    line += "\\n";
                    break;
                case '\r':
                    line += "\\r";
                    break;
                default:
                    line += c;
            }
        }
    }
    line += last ? '\n' : '\t';
}

// Tells what libpq has noticed so far: a connection dropped by the other side shows only after a
// call has failed on it.
bool PgConnection::IsBroken() const { return PQstatus(conn_) != CONNECTION_OK; }

// A failed transaction that still waits for its rollback is not idle, and neither is a lost
// connection.
bool PgConnection::IsIdle() const { return PQtransactionStatus(conn_) == PQTRANS_IDLE; }

std::string PgConnection::Redacted(const std::string& address) {
    std::string text = address;
    const auto scheme = text.find("://");
    if (scheme != std::string::npos) {
        // The search for @ stops at the path or query, so an @ further on is not taken for the end
        // of the login.
        const auto hostEnd = text.find_first_of("/?", scheme + 3);
        const auto at = text.rfind('@', hostEnd);
        const auto colon = text.find(':', scheme + 3);
        if (at != std::string::npos && at > scheme + 3 && colon < at) {
            text = text.substr(0, colon + 1) + "***" + text.substr(at);
        }
    }
    // The password may also come as a query parameter. Each value is blanked up to the next &, and
    // the search goes on one character further so that it does not find the same place again.
    for (auto at = text.find("password="); at != std::string::npos;
         at = text.find("password=", at + 1)) {
        const auto end = text.find('&', at);
        text = text.substr(0, at) + "password=***" +
               (end == std::string::npos ? "" : text.substr(end));
    }
    return text;
}

}  // namespace citydrive::server
