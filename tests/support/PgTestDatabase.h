#pragma once
#include <string>

namespace citydrive::testing {

// A fresh, empty database of its own on the run's PostgreSQL cluster,
// dropped at the end, so tests run side by side without seeing each other.
//
// Under ctest the cluster is the one the pg_cluster fixture started, named
// by the file in CITYDRIVE_TEST_PG_FILE; a test binary run by hand starts a
// cluster of its own, once, stopped when the binary exits. When there is no
// cluster the constructor throws, and the test fails saying why.
class PgTestDatabase {
  public:
    PgTestDatabase();
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    // "postgresql://postgres@127.0.0.1:PORT/NAME"
    const std::string& address() const { return address_; }
    const std::string& name() const { return name_; }

    // The cluster's maintenance database, as its superuser.
    static std::string AdminAddress();

  private:
    std::string name_;
    std::string address_;
};

}  // namespace citydrive::testing
