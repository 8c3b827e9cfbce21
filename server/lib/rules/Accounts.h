#pragma once
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "limits/HashGate.h"
#include "limits/LoginBackoff.h"
#include "limits/RateLimiter.h"
#include "mail/Mailer.h"
#include "mail/ResetPage.h"
#include "service/ServerContext.h"

namespace citydrive::server {

// Registration, the two logins, password reset, login-token checks and the
// referral invites of a player.
class Accounts {
  public:
    explicit Accounts(const ServerContext& context);

    // `clientAddress` keys the per-address limits.
    nlohmann::ordered_json Register(const std::string& body, const std::string& clientAddress);
    nlohmann::ordered_json Login(const std::string& body, const std::string& clientAddress);
    nlohmann::ordered_json ForgetPassword(const std::string& body,
                                          const std::string& clientAddress);
    nlohmann::ordered_json Invites(std::int64_t userId) const;

    // The page of a reset mail's link, and its form's answer.
    ResetPage::Answer ResetForm(const std::string& token) const;
    ResetPage::Answer ResetPassword(const std::string& token, const std::string& password,
                                    const std::string& again, const std::string& clientAddress);
    // Where the reset mails link to: the backend's public address + "user/reset".
    void SetPublicUrl(const std::string& url) { publicUrl_ = url; }
    // Requests waiting for a password-hash slot now.
    int HashesWaiting() const { return hashGate_.Waiting(); }

    // The user id that a "jwt" header value stands for; throws a 401 ApiError
    // when it is missing, forged, expired or names no user.
    std::int64_t Authenticate(const std::string& token) const;
    // The two halves of it: the token's own checks, and whether its login
    // version is still the player's (a read of the store).
    LoginTokens::Claims VerifyToken(const std::string& token) const;
    void RequireCurrentLogin(const LoginTokens::Claims& login) const;

    struct CreatedUser {
        std::int64_t id = 0;
        std::string referralCode;
    };
    // Creates an account inside the caller's unit of work: unique referral
    // code and welcome notification; none when the e-mail is taken. A named
    // referrer is paid once the new player has played (Ledger).
    static std::optional<CreatedUser> CreateUser(StoreWrites& store, const std::string& email,
                                                 const std::optional<std::string>& passwordHash,
                                                 const std::string& googleSub,
                                                 std::optional<std::int64_t> referrerId,
                                                 std::int64_t nowMs);

  private:
    nlohmann::ordered_json EmailLogin(const std::string& email, const std::string& password,
                                      const std::string& clientAddress);
    nlohmann::ordered_json GoogleLogin(const std::string& email, const std::string& idToken) const;
    nlohmann::ordered_json LoginAnswer(const std::string& email, const std::string& loginType,
                                       std::int64_t userId, std::int64_t loginVersion,
                                       const std::string& referralCode) const;
    bool EmailTaken(const std::string& email);
    // The player a live reset token belongs to.
    std::optional<std::int64_t> ResetUser(const std::string& token) const;
    // Both answer 503 when no hash slot frees up in time for the address.
    std::string HashPassword(const std::string& password, const std::string& clientAddress);
    bool VerifyPassword(const std::string& hash, const std::string& password,
                        const std::string& clientAddress);

    const ServerContext& context_;
    // The store's shared counters, else these of this server's own.
    std::unique_ptr<CounterTable> ownCounters_;
    CounterTable& counters_;
    HashGate hashGate_;
    RateLimiter registrations_;
    RateLimiter takenEmailAnswers_;
    LoginBackoff accountFailures_;
    LoginBackoff addressFailures_;
    RateLimiter resetsByEmail_;
    RateLimiter resetsByAddress_;
    std::string decoyHash_;
    Mailer mailer_;
    std::string publicUrl_;
};

}  // namespace citydrive::server
