#pragma once
#include <libpq-fe.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "storage/PgParam.h"
#include "storage/PgResult.h"

namespace citydrive::server {

// One open connection to PostgreSQL, from a "postgresql://" address, set up
// so that every commit is durable before it is reported.
class PgConnection {
  public:
    explicit PgConnection(const std::string& address);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // A statement with values for $1..$n; the rows come back as text.
    PgResult Query(std::string_view sql, std::initializer_list<PgParam> params = {});
    PgResult Query(std::string_view sql, const std::vector<PgParam>& params);
    // The same through a statement this connection prepares the first time
    // it is named: the calls made most skip the server's parse and plan.
    // One name stands for one text.
    PgResult Prepared(const std::string& name, std::string_view sql,
                      std::initializer_list<PgParam> params);
    // For fixed statements without values (schema, SET, BEGIN); may hold
    // several statements.
    void Exec(std::string_view sql);

    // Runs `COPY ... FROM STDIN` (text format) and feeds it the lines that
    // `next` appends, one a call, until it returns false; returns the rows
    // the server took. AppendCopyField writes one field of such a line.
    std::int64_t CopyIn(std::string_view copyStatement,
                        const std::function<bool(std::string& line)>& next);
    // A NULL when `value` is empty.
    static void AppendCopyField(std::string& line, const std::optional<std::string_view>& value,
                                bool last);

    // The connection was lost; it cannot be used again.
    bool IsBroken() const;
    // Idle: not inside a transaction, nothing in flight.
    bool IsIdle() const;
    PGconn* handle() { return conn_; }

    // The address with any password blanked, for logs and errors.
    static std::string Redacted(const std::string& address);

  private:
    PgResult Checked(PGresult* result, std::string_view sql);

    PGconn* conn_ = nullptr;
    std::set<std::string, std::less<>> prepared_;
};

}  // namespace citydrive::server
