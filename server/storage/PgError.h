#pragma once
#include <stdexcept>
#include <string>

namespace citydrive::server {

// A failure reported by PostgreSQL or by libpq, with the five-character
// SQLSTATE when the server named one ("" for a lost connection and the like).
class PgError : public std::runtime_error {
  public:
    explicit PgError(const std::string& what, std::string sqlState = {})
        : std::runtime_error("postgresql: " + what), sqlState_(std::move(sqlState)) {}

    const std::string& sqlState() const { return sqlState_; }
    // Another transaction won a race; the whole unit may simply run again.
    bool IsRetryable() const { return sqlState_ == "40001" || sqlState_ == "40P01"; }
    bool IsUniqueViolation() const { return sqlState_ == "23505"; }
    // Class 23: a unique, foreign-key, check or not-null constraint refused.
    bool IsConstraint() const { return sqlState_.rfind("23", 0) == 0; }

  private:
    std::string sqlState_;
};

}  // namespace citydrive::server
