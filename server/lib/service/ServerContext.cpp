/*
 * Assembles the shared context, moving the store and the keys into place; an empty clock is
 * replaced by the system clock, so Now() and NowMs() can call it unchecked.
 */
#include "service/ServerContext.h"

namespace citydrive::server {

namespace {
// Counted in hours: 24 * 30 = 720, thus thirty days.
constexpr std::chrono::hours kLoginTokenLifetime{24 * 30};
}

ServerContext::ServerContext(std::shared_ptr<Store> store, std::string privateKey,
                             std::string tokenKey, std::string identityKey, std::string webClientId,
                             PasswordHasher::Cost passwordCost, ServerClock clock,
                             ServerLimits limits)
    : store(std::move(store)),
      signer(std::move(privateKey)),
      tokens(std::move(tokenKey), kLoginTokenLifetime),
      identityKey(std::move(identityKey)),
      webClientId(std::move(webClientId)),
      hasher(passwordCost),
      clock(clock ? std::move(clock)
                  : ServerClock([] { return std::chrono::system_clock::now(); })),
      limits(limits) {}

}  // namespace citydrive::server
