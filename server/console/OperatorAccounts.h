#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "limits/HashGate.h"
#include "limits/LoginBackoff.h"
#include "limits/ServerLimits.h"
#include "service/ServerClock.h"
#include "storage/Store.h"
#include "tokens/PasswordHasher.h"

namespace citydrive::server {

// How long a console session lives: it ends after `idleMinutes` without a
// request, and after `absoluteHours` whatever happens.
struct ConsoleSessionLimits {
    int idleMinutes = 30;
    int absoluteHours = 12;
};

// Operators of the console: accounts apart from players (argon2id
// passwords), their logins under the game's backoff rules, and sessions
// kept in the store, so that revoking an operator ends them at once.
// Refusals throw std::invalid_argument with a message for the operator.
class OperatorAccounts {
  public:
    OperatorAccounts(std::shared_ptr<Store> store, PasswordHasher::Cost cost, ServerClock clock,
                     const ServerLimits& limits = {}, ConsoleSessionLimits sessions = {});

    // Both leave a row on the audit trail, in the same transaction, naming
    // `by` as the operator and `from` as where it came from.
    void Create(const std::string& email, const std::string& password, const std::string& by,
                const std::string& from);
    void Revoke(const std::string& email, const std::string& by, const std::string& from);
    // Newest first.
    std::vector<AuditRow> Trail(std::int64_t limit, std::int64_t offset);

    struct SignedIn {
        std::string cookie;  // the session's secret, for the cookie only
        std::string csrfToken;
    };
    // A refused login throws Refused; while the account or the address
    // waits, even the right password is refused.
    struct Refused : std::runtime_error {
        Refused(int status, const std::string& message)
            : std::runtime_error(message), status(status) {}
        int status;
    };
    SignedIn SignIn(const std::string& email, const std::string& password,
                    const std::string& clientAddress);
    // The live session of a cookie, its idle time restarted; none when the
    // cookie is unknown, the session has expired or its operator is revoked.
    std::optional<FoundOperatorSession> Session(const std::string& cookie);
    void SignOut(const std::string& cookie);

    // Operators' e-mails are kept in ASCII lower case.
    static std::string Normalized(const std::string& email);

  private:
    static std::string CookieHash(const std::string& cookie);
    bool VerifyPassword(const std::string& hash, const std::string& password);

    std::shared_ptr<Store> store_;
    PasswordHasher hasher_;
    ServerClock clock_;
    ConsoleSessionLimits sessions_;
    HashGate hashGate_;
    LoginBackoff accountFailures_;
    LoginBackoff addressFailures_;
    std::string decoyHash_;
};

}  // namespace citydrive::server
