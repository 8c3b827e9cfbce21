#pragma once
#include <string>

#include "storage/StorageError.h"

namespace citydrive::server {

class SqliteError : public StorageError {
  public:
    explicit SqliteError(const std::string& what, int code = 0)
        : StorageError("sqlite: " + what, IsBusyCode(code)), code_(code) {}
    // The extended result code, 0 when unknown.
    int code() const { return code_; }
    bool IsConstraint() const { return (code_ & 0xff) == 19; }  // SQLITE_CONSTRAINT

  private:
    // SQLITE_BUSY and SQLITE_LOCKED: another connection holds the lock.
    static bool IsBusyCode(int code) { return (code & 0xff) == 5 || (code & 0xff) == 6; }

    int code_;
};

}  // namespace citydrive::server
