#pragma once
#include <string>

namespace citydrive {

// The game's build settings, each overridable for one run by its environment
// variable. Read once, on first use. The transport's own (CA file, pinned
// keys) are TransportSettings.
struct Settings {
    std::string baseUrl;       // CITYDRIVE_BASE_URL
    std::string withdrawUrl;   // CITYDRIVE_WITHDRAW_URL
    std::string privateKey;    // CITYDRIVE_PRIVATE_KEY; never logged or shown
    std::string webClientId;   // CITYDRIVE_WEB_CLIENT_ID
    std::string privacyUrl;    // CITYDRIVE_PRIVACY_URL
    std::string termsUrl;      // CITYDRIVE_TERMS_URL
    std::string moreGamesUrl;  // CITYDRIVE_MORE_GAMES_URL
    std::string rateUrl;       // CITYDRIVE_RATE_URL
    std::string cryptoAppUrl;  // CITYDRIVE_CRYPTO_APP_URL

    static const Settings& Get();

    // Builds the settings, and the transport's, from the compiled-in values
    // and the environment as it is now. The demo and the tests call it after
    // pointing the environment at their own backend.
    static void Reload();
};

}  // namespace citydrive
