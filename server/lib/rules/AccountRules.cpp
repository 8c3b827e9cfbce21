/*
 * Checks e-mail addresses and passwords and masks addresses for display, as pure functions without
 * shared state. Lengths are counted in bytes, and text is taken as UTF-8 only where masking must
 * not split a character.
 */
#include "rules/AccountRules.h"

#include <algorithm>
#include <cctype>

namespace citydrive::server {

namespace {
constexpr std::size_t kMaxEmailLength = 254;
constexpr std::size_t kMaxPasswordLength = 256;

// Takes an unsigned char so that bytes from 0x80 up pass; as negative values of a signed char they
// would fail the first test.
bool IsPlain(unsigned char c) { return c > 0x20 && c != 0x7f; }
}  // namespace

bool AccountRules::IsEmail(std::string_view email) {
    if (email.size() > kMaxEmailLength) {
        return false;
    }
    const auto at = email.find('@');
    if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != email.npos) {
        return false;
    }
    if (!std::all_of(email.begin(), email.end(), [](char c) { return IsPlain(c); })) {
        return false;
    }
    const std::string_view domain = email.substr(at + 1);
    const auto dot = domain.rfind('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < domain.size() &&
           domain.front() != '.' && domain.find("..") == std::string_view::npos;
}

bool AccountRules::IsStrongPassword(std::string_view password) {
    if (password.size() < 8 || password.size() > kMaxPasswordLength) {
        return false;
    }
    bool upper = false, lower = false, digit = false, special = false;
    // Unsigned, because the cctype functions are undefined for negative values other than EOF.
    for (const unsigned char c : password) {
        upper |= std::isupper(c) != 0;
        lower |= std::islower(c) != 0;
        digit |= std::isdigit(c) != 0;
        special |= std::isalnum(c) == 0;
    }
    return upper && lower && digit && special;
}

std::string AccountRules::MaskEmail(std::string_view email) {
    const auto at = email.find('@');
    if (at == std::string_view::npos) {
        return "***";
    }
    // Two characters, not two bytes: a cut inside a multi-byte character
    // leaves text that no JSON answer can carry.
    std::size_t kept = 0;
    for (int shown = 0; shown < 2 && kept < at; ++shown) {
        ++kept;
        while (kept < at && (static_cast<unsigned char>(email[kept]) & 0xC0) == 0x80) {
            ++kept;
        }
    }
    return std::string(email.substr(0, kept)) + "***" + std::string(email.substr(at));
}

}  // namespace citydrive::server
