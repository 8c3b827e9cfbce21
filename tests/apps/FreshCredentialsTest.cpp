#include <gtest/gtest.h>

#include <set>

#include "PlayerJourney.h"
#include "rules/AccountRules.h"

namespace citydrive {
namespace {

// Random parts can lack a character class; every draw must still pass the
// backend's registration rules, or a run fails by chance.
TEST(FreshCredentialsTest, EveryDrawPassesTheBackendsRulesAndDiffers) {
    std::set<std::string> emails;
    for (int i = 0; i < 500; ++i) {
        const auto credentials = PlayerJourney::FreshCredentials();
        EXPECT_TRUE(server::AccountRules::IsEmail(credentials.email)) << credentials.email;
        EXPECT_TRUE(server::AccountRules::IsStrongPassword(credentials.password));
        emails.insert(credentials.email);
    }
    EXPECT_EQ(emails.size(), 500u);
}

}  // namespace
}  // namespace citydrive
