#pragma once
#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace citydrive::server {

// The rows of one statement, in text form. Owns its libpq result.
class PgResult {
  public:
    explicit PgResult(PGresult* result) : result_(result, PQclear) {}

    int Rows() const { return PQntuples(result_.get()); }
    int Columns() const { return PQnfields(result_.get()); }
    // Rows inserted, updated or deleted by the statement.
    std::int64_t Affected() const;

    bool IsNull(int row, int column) const;
    std::string Text(int row, int column) const;
    std::int64_t Int(int row, int column) const;
    double Real(int row, int column) const;

  private:
    std::string_view Raw(int row, int column) const;

    std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

}  // namespace citydrive::server
