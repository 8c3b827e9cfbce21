#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace citydrive::server {

// The console's pages are filled in from templates compiled into the
// binary: `{{name}}` takes a value escaped for HTML text and attributes,
// `{{{name}}}` a fragment the console built itself (from escaped values).
struct HtmlText {
    __extension__ typedef __int128 Wide;  // a sum of payouts in units outgrows 64 bits
    using Values = std::map<std::string, std::string, std::less<>>;

    static std::string Escape(std::string_view text);
    // A name the values lack fills in as nothing.
    static std::string Fill(std::string_view page, const Values& values);
    // The template compiled in under that file name; throws when there is none.
    static std::string_view File(std::string_view name);
    // `units` of 10^-decimals, exactly: 116279, 8 -> "0.00116279".
    static std::string Units(Wide units, int decimals);
};

}  // namespace citydrive::server
