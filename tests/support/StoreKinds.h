#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace citydrive::testing {

// The stores every contract test runs against.
enum class StoreKind { Sqlite, Postgres };

inline const char* StoreKindName(StoreKind kind) {
    return kind == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}
inline std::string StoreName(const ::testing::TestParamInfo<StoreKind>& info) {
    return StoreKindName(info.param);
}
inline void PrintTo(StoreKind kind, std::ostream* os) { *os << StoreKindName(kind); }

}  // namespace citydrive::testing

// Runs every TEST_P of `fixture` on each store: Store/Fixture.Name/Sqlite
// and Store/Fixture.Name/Postgres.
#define CITYDRIVE_ON_EACH_STORE(fixture)                                                   \
    INSTANTIATE_TEST_SUITE_P(Store, fixture,                                               \
                             ::testing::Values(::citydrive::testing::StoreKind::Sqlite,    \
                                               ::citydrive::testing::StoreKind::Postgres), \
                             ::citydrive::testing::StoreName)
