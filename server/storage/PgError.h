#pragma once
#include <string>

#include "storage/StorageError.h"

namespace citydrive::server {

// A failure reported by PostgreSQL or by libpq, with the five-character
// SQLSTATE when the server named one ("" for a lost connection and the like).
class PgError : public StorageError {
  public:
    explicit PgError(const std::string& what, std::string sqlState = {})
        : StorageError("postgresql: " + what, IsBusy(sqlState)), sqlState_(std::move(sqlState)) {}

    const std::string& sqlState() const { return sqlState_; }
    // Another transaction won a race; the whole unit may simply run again.
    bool IsRetryable() const { return sqlState_ == "40001" || sqlState_ == "40P01"; }
    bool IsUniqueViolation() const { return sqlState_ == "23505"; }
    // Class 23: a unique, foreign-key, check or not-null constraint refused.
    bool IsConstraint() const { return sqlState_.rfind("23", 0) == 0; }

  private:
    // What may well pass in a moment: a lost race, no connection, too many
    // connections, a server shutting down or starting.
    static bool IsBusy(const std::string& state) {
        return state == "40001" || state == "40P01" || state.rfind("08", 0) == 0 ||
               state == "53300" || state.rfind("57P0", 0) == 0 || state == "55P03";
    }

    std::string sqlState_;
};

}  // namespace citydrive::server
