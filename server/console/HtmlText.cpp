/*
 * Turns values into page text: markup characters become entities, template placeholders are
 * replaced, and scaled integers become decimal strings. Nothing here keeps state between calls.
 * Fill walks the page once from left to right, sending double-brace values through Escape and
 * copying triple-brace ones as they are. Inserted values are not scanned again, so braces inside a
 * value stay plain text.
 */
#include "HtmlText.h"

#include <stdexcept>

namespace citydrive::server {

std::string HtmlText::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string HtmlText::Fill(std::string_view page, const Values& values) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = page.find("{{", at);
        if (open == std::string_view::npos) {
            out.append(page.substr(at));
            return out;
        }
        out.append(page.substr(at, open - at));
        // The longer opener has to be recognised here, because "{{{" also begins with "{{" and the
        // name would otherwise start with a brace.
        const bool raw = page.substr(open, 3) == "{{{";
        const std::string_view closer = raw ? "}}}" : "}}";
        const std::size_t nameAt = open + (raw ? 3 : 2);
        const std::size_t close = page.find(closer, nameAt);
        if (close == std::string_view::npos) {
            throw std::logic_error("a template placeholder is not closed");
        }
        const auto value = values.find(page.substr(nameAt, close - nameAt));
        if (value != values.end()) {
            out += raw ? value->second : Escape(value->second);
        }
        at = close + closer.size();
    }
}

std::string HtmlText::Units(Wide units, int decimals) {
    const bool negative = units < 0;
    Wide magnitude = negative ? -units : units;
    std::string digits;
    // The body runs once even for zero, which gives "0" instead of an empty string.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (decimals > 0) {
        const auto places = static_cast<std::size_t>(decimals);
        if (digits.size() <= places) {
            // Leaves a digit before the point: 116279 with 8 decimals has 6 digits, gets 3 zeros
            // and becomes 000116279, then 0.00116279.
            digits.insert(0, places + 1 - digits.size(), '0');
        }
        digits.insert(digits.size() - places, ".");
    }
    return negative ? "-" + digits : digits;
}

}  // namespace citydrive::server
