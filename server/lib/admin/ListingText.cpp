/*
 * Escapes stored text so that it stays in one cell of a tab-separated row, and prints amounts in
 * fixed notation with a bounded number of decimals.
 */
#include "admin/ListingText.h"

#include <algorithm>
#include <cstdio>

namespace citydrive::server {

namespace {
constexpr int kMostDecimals = 18;
}

std::string ListingText::Field(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and pass through unescaped.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    // Holds a backslash, x, two digits and the closing zero.
                    char escaped[5];
                    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string ListingText::Amount(double amount, int decimals) {
    char text[64];
    // A count of -1 prints as 0 decimals, 40 as 18.
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, kMostDecimals), amount);
    return text;
}

}  // namespace citydrive::server
