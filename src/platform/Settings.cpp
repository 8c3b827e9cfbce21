/*
 * Builds the settings from environment variables with a fallback for each, and hands out one
 * shared instance. The first Get loads it; later changes to the environment show only after
 * Reload.
 */
#include "platform/Settings.h"

#include <cstdlib>

#include "BuildSettings.h"

namespace citydrive {

namespace {

std::string FromEnv(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as set: it gives an empty string, not the fallback.
    return value != nullptr ? std::string(value) : std::string(fallback);
}

Settings Load() {
    Settings s;
    s.baseUrl = FromEnv("CITYDRIVE_BASE_URL", build::kBaseUrl);
    s.withdrawUrl = FromEnv("CITYDRIVE_WITHDRAW_URL", build::kWithdrawUrl);
    s.privateKey = FromEnv("CITYDRIVE_PRIVATE_KEY", build::kPrivateKey);
    s.webClientId = FromEnv("CITYDRIVE_WEB_CLIENT_ID", build::kWebClientId);
    s.caFile = FromEnv("CITYDRIVE_CA_FILE", build::kCaFile);
    s.pinnedKeys = FromEnv("CITYDRIVE_PINNED_KEYS", "");
    s.privacyUrl = FromEnv("CITYDRIVE_PRIVACY_URL", build::kPrivacyUrl);
    s.termsUrl = FromEnv("CITYDRIVE_TERMS_URL", build::kTermsUrl);
    s.moreGamesUrl = FromEnv("CITYDRIVE_MORE_GAMES_URL", build::kMoreGamesUrl);
    s.rateUrl = FromEnv("CITYDRIVE_RATE_URL", build::kRateUrl);
    s.cryptoAppUrl = FromEnv("CITYDRIVE_CRYPTO_APP_URL", build::kCryptoAppUrl);
    return s;
}

Settings& Current() {
    static Settings settings = Load();
    return settings;
}

}  // namespace

const Settings& Settings::Get() { return Current(); }

// Assigns into the same object, so references obtained from Get stay valid and show the new
// values.
void Settings::Reload() { Current() = Load(); }

}  // namespace citydrive
