#pragma once
#include <string>
#include <string_view>

namespace citydrive {

// Standard Base64 of the HMAC-SHA256 of `text` under the build's privateKey:
// always 44 characters ending in "=". Throws SigningError when no key is set
// or the hash fails.
std::string GetHMACBase64Text(std::string_view text);

}  // namespace citydrive
