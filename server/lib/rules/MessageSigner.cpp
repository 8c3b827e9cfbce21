/*
 * Signs text with a key that must not be empty, and verifies by signing the text again and
 * comparing the Base64 forms, so a signature in another encoding fails.
 */
#include "rules/MessageSigner.h"

#include <stdexcept>

#include "platform/base/Crypto.h"

namespace citydrive::server {

MessageSigner::MessageSigner(std::string key) : key_(std::move(key)) {
    if (key_.empty()) {
        throw std::invalid_argument("the signing key is empty");
    }
}

std::string MessageSigner::Sign(std::string_view text) const {
    return crypto::Base64Encode(crypto::HmacSha256(key_, text));
}

bool MessageSigner::Verify(std::string_view text, std::string_view signature) const {
    return crypto::ConstantTimeEquals(Sign(text), signature);
}

}  // namespace citydrive::server
