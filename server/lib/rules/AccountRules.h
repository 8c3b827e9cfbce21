#pragma once
#include <string>
#include <string_view>

namespace citydrive::server {

// What the backend accepts as an e-mail address and a password, and how
// other players' addresses are shown.
struct AccountRules {
    // One "@", a non-empty local part, a dotted domain, no spaces or controls.
    static bool IsEmail(std::string_view email);
    // At least 8 characters, with an upper-case letter, a lower-case letter,
    // a digit and a character that is neither letter nor digit.
    static bool IsStrongPassword(std::string_view password);
    // "jo***@example.com": the first two characters of the local part stay.
    static std::string MaskEmail(std::string_view email);
};

}  // namespace citydrive::server
