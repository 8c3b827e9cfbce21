#pragma once
#include <gtest/gtest.h>

#include <string>

namespace citydrive::testing {

// The stores every contract test runs against.
enum class StoreKind { Sqlite, Postgres };

inline std::string StoreName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}

}  // namespace citydrive::testing

// Runs every TEST_P of `fixture` on each store: Store/Fixture.Name/Sqlite
// and Store/Fixture.Name/Postgres.
#define CITYDRIVE_ON_EACH_STORE(fixture)                                                   \
    INSTANTIATE_TEST_SUITE_P(Store, fixture,                                               \
                             ::testing::Values(::citydrive::testing::StoreKind::Sqlite,    \
                                               ::citydrive::testing::StoreKind::Postgres), \
                             ::citydrive::testing::StoreName)
