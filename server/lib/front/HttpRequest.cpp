/*
 * Holds a request's parts and answers lookups on them. SetTarget splits the raw target once; Param
 * then decodes the still-encoded query, and after it a form body, on each lookup by way of
 * FindParam and Decode. LoggedTarget works on the raw target alone and needs no request.
 */
#include "front/HttpRequest.h"

#include <strings.h>

#include <optional>

namespace citydrive::server {

namespace {

// Returns -1 for a character that is no hex digit, which tells Decode to leave the escape as it
// stands.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Percent-decoding; in a query or a form, "+" is a space.
std::string Decode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must be inside the text, so a cut-off escape such as "%4" at the end is
        // copied literally.
        if (c == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%2F" gives 2 * 16 + 15 = 47, which is "/". The decoded byte is not looked at
                // again, so "%2541" becomes "%41" and not "A".
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

// Splits at "&" and "=" before decoding, so an encoded "%26" or "%3D" stays part of a name or
// value. A name without "=" is found with an empty value; nullopt means the name is absent.
std::optional<std::string> FindParam(std::string_view text, std::string_view name) {
    while (!text.empty()) {
        const auto amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        const auto eq = pair.find('=');
        if (Decode(pair.substr(0, eq), true) == name) {
            return eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1), true);
        }
        if (amp == std::string_view::npos) {
            break;
        }
        text.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

}  // namespace

std::string HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // The lengths are compared first because strncasecmp alone would accept a mere prefix, and
        // the views need not end in a null byte.
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), key.size()) == 0) {
            return value;
        }
    }
    return {};
}

// A parameter present in the query wins even when its value is empty; the body is then not
// consulted.
std::string HttpRequest::Param(std::string_view name) const {
    if (auto value = FindParam(query, name)) {
        return *value;
    }
    if (Header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
        if (auto value = FindParam(body, name)) {
            return *value;
        }
    }
    return {};
}

void HttpRequest::SetTarget(std::string_view sent) {
    target = std::string(sent);
    const auto mark = sent.find('?');
    // The split comes before the decoding, so an encoded "%3F" stays in the path and does not
    // start a query.
    path = Decode(sent.substr(0, mark), false);
    query = mark == std::string_view::npos ? std::string() : std::string(sent.substr(mark + 1));
}

std::string HttpRequest::LoggedTarget(std::string_view target) {
    const auto mark = target.find('?');
    std::string out(target.substr(0, mark));
    if (mark == std::string_view::npos) {
        return out;
    }
    // Reset links carry their token in the query: keep the names only.
    std::string_view query = target.substr(mark + 1);
    // "/reset?token=abc&x=1" comes out as "/reset?token&x".
    out += '?';
    bool first = true;
    while (true) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        out += first ? "" : "&";
        out += pair.substr(0, pair.find('='));
        first = false;
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    return out;
}

}  // namespace citydrive::server
