/*
 * Fills one shared Settings object, passing SettingFromEnv a variable name and the compiled-in
 * value for each field. Get returns that object and Reload overwrites it.
 */
#include "core/Settings.h"

#include "BuildSettings.h"
#include "platform/http/TransportSettings.h"

namespace citydrive {

namespace {

Settings Load() {
    Settings s;
    s.baseUrl = SettingFromEnv("CITYDRIVE_BASE_URL", build::kBaseUrl);
    s.withdrawUrl = SettingFromEnv("CITYDRIVE_WITHDRAW_URL", build::kWithdrawUrl);
    s.privateKey = SettingFromEnv("CITYDRIVE_PRIVATE_KEY", build::kPrivateKey);
    s.webClientId = SettingFromEnv("CITYDRIVE_WEB_CLIENT_ID", build::kWebClientId);
    s.privacyUrl = SettingFromEnv("CITYDRIVE_PRIVACY_URL", build::kPrivacyUrl);
    s.termsUrl = SettingFromEnv("CITYDRIVE_TERMS_URL", build::kTermsUrl);
    s.moreGamesUrl = SettingFromEnv("CITYDRIVE_MORE_GAMES_URL", build::kMoreGamesUrl);
    s.rateUrl = SettingFromEnv("CITYDRIVE_RATE_URL", build::kRateUrl);
    s.cryptoAppUrl = SettingFromEnv("CITYDRIVE_CRYPTO_APP_URL", build::kCryptoAppUrl);
    return s;
}

Settings& Current() {
    static Settings settings = Load();
    return settings;
}

}  // namespace

const Settings& Settings::Get() { return Current(); }

void Settings::Reload() {
    // Assigns in place, so references from Get stay valid and see the new values. Copies do not:
    // GameConfig's fields change only when ApplyStartValues runs.
    Current() = Load();
    TransportSettings::Reload();
}

}  // namespace citydrive
