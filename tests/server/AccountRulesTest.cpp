/*
 * Checks the rules for accepting an e-mail address, accepting a password, and masking an address
 * for display, each with a table of inputs and expected results.
 */
#include <gtest/gtest.h>

#include "rules/AccountRules.h"

namespace citydrive::server {
namespace {

TEST(AccountRulesTest, EmailForms) {
    // The domain needs a dot and no empty part, so "jo@example", "jo@example." and
    // "jo@exa..mple.com" all fail, while dots and a plus sign before the @ are fine.
    const struct {
        const char* email;
        bool accepted;
    } cases[] = {
        {"jo@example.com", true},    {"j.o+tag@mail.example.org", true},
        {"jo@example", false},       {"@example.com", false},
        {"jo@@example.com", false},  {"jo@.example.com", false},
        {"jo @example.com", false},  {"jo@example.", false},
        {"jo@exa..mple.com", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountRules::IsEmail(c.email), c.accepted) << c.email;
    }
    // Well formed apart from its length: 250 characters plus the 5 of "@b.co" make 255, which is
    // over the limit.
    EXPECT_FALSE(AccountRules::IsEmail(std::string(250, 'a') + "@b.co"));
}

TEST(AccountRulesTest, PasswordStrength) {
    // "Secret#1" has 8 characters and passes; "Secre#1" has 7 and fails. The other non-empty
    // refusals each lack one kind of character, such as the digit in "Secret#ab".
    const struct {
        const char* password;
        bool accepted;
    } cases[] = {
        {"Secret#12", true},  {"Secret#1", true},   {"Secre#1", false},   {"secret#12", false},
        {"SECRET#12", false}, {"Secret123", false}, {"Secret#ab", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountRules::IsStrongPassword(c.password), c.accepted) << c.password;
    }
}

TEST(AccountRulesTest, MaskKeepsTwoCharactersAndTheDomain) {
    // At most two characters stay in front of a fixed "***", so the mask does not give away the
    // length. Text without an @ is replaced whole.
    const struct {
        const char* email;
        const char* masked;
    } cases[] = {
        {"john@example.com", "jo***@example.com"},
        {"j@example.com", "j***@example.com"},
        {"broken", "***"},
        // Whole characters of any length in UTF-8, never a cut inside one.
        {"€x@example.com", "€x***@example.com"},
        {"é@example.com", "é***@example.com"},
        {"😀😀😀@example.com", "😀😀***@example.com"},
        {"aé@example.com", "aé***@example.com"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountRules::MaskEmail(c.email), c.masked) << c.email;
    }
}

}  // namespace
}  // namespace citydrive::server
