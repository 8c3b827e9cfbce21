#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "limits/ServerLimits.h"
#include "mail/Mailer.h"
#include "rules/MessageSigner.h"
#include "service/Metrics.h"
#include "service/ServerClock.h"
#include "storage/Store.h"
#include "tokens/LoginTokens.h"
#include "tokens/PasswordHasher.h"

namespace citydrive::server {

// What every part of the backend shares: the store, the keys and the
// clock. Built once at start; read-only afterwards, so threads share it.
struct ServerContext {
    ServerContext(std::shared_ptr<Store> store, std::string privateKey, std::string tokenKey,
                  std::string identityKey, std::string webClientId,
                  PasswordHasher::Cost passwordCost, ServerClock clock, ServerLimits limits = {});

    std::chrono::system_clock::time_point Now() const { return clock(); }
    std::int64_t NowMs() const { return ToMillis(clock()); }

    std::shared_ptr<Store> store;
    MessageSigner signer;
    LoginTokens tokens;
    std::string identityKey;  // empty: Google logins are refused
    std::string webClientId;
    PasswordHasher hasher;
    ServerClock clock;
    ServerLimits limits;
    // Set before the server starts. The address players reach the backend
    // at, ending with "/", for the links in mails; empty: the bound address.
    std::string publicUrl;
    MailSettings mail;
    // Counted into from every thread; shown on the metrics listener.
    std::shared_ptr<Metrics> metrics = std::make_shared<Metrics>();

    // The game this backend serves; scores, totals, withdrawals and the
    // currency list name it.
    static constexpr std::int32_t kGameId = 5;
    static constexpr std::int64_t kMinimumWithdrawal = 50000;
    // Clocks of phones drift; beyond this a timestamp is not believable.
    static constexpr std::int64_t kFutureToleranceMs = 5LL * 60 * 1000;
    static constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
    // Signatures are kept this long past the replay window, so that a request
    // that waited in a queue, or a server whose clock lags another's by less
    // than this, never finds a replay's signature swept.
    static constexpr std::int64_t kSignatureMarginMs = 12LL * 3600 * 1000;
};

}  // namespace citydrive::server
