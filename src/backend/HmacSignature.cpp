/*
 * Signs a text with the key from the settings; a missing key and a std::exception from the crypto
 * calls both reach the caller as SigningError, so one catch covers them.
 */
#include "backend/HmacSignature.h"

#include <exception>

#include "backend/SigningError.h"
#include "core/Settings.h"
#include "platform/base/Crypto.h"

namespace citydrive {

std::string GetHMACBase64Text(std::string_view text) {
    const std::string& key = Settings::Get().privateKey;
    if (key.empty()) {
        throw SigningError("no signing key is set (CITYDRIVE_PRIVATE_KEY)");
    }
    try {
        return crypto::Base64Encode(crypto::HmacSha256(key, text));
    } catch (const std::exception& e) {
        throw SigningError(std::string("signing failed: ") + e.what());
    }
}

}  // namespace citydrive
