#include "Accounts.h"

#include "AccountErrors.h"
#include "AccountRules.h"
#include "IdentityToken.h"
#include "Inbox.h"
#include "RequestFields.h"
#include "SqliteError.h"
#include "platform/base/Crypto.h"
#include "platform/base/Log.h"

namespace citydrive::server {

namespace {

constexpr std::size_t kReferralCodeLength = 8;
constexpr std::int64_t kResetLifetimeMs = 60 * 60 * 1000;

struct StoredUser {
    std::int64_t id = 0;
    std::string email;
    std::string passwordHash;  // empty: the account signs in with Google only
    std::string googleSub;
    std::string referralCode;
};

std::optional<StoredUser> FindByEmail(SqliteConnection& db, const std::string& email) {
    auto row = db.Prepare(
        "SELECT id, email, COALESCE(password_hash, ''), COALESCE(google_sub, ''), referral_code "
        "FROM users WHERE email = ?");
    row.Bind(1, email);
    if (!row.Step()) {
        return std::nullopt;
    }
    return StoredUser{row.Int(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4)};
}

std::int64_t ReferralReward(SqliteConnection& db) {
    auto row = db.Prepare("SELECT value FROM settings WHERE name = 'referral_reward'");
    return row.Step() ? std::stoll(row.Text(0)) : 0;
}

}  // namespace

std::int64_t Accounts::CreateUser(SqliteConnection& db, const std::string& email,
                                  const std::optional<std::string>& passwordHash,
                                  const std::string& googleSub,
                                  std::optional<std::int64_t> referrerId, std::int64_t nowMs) {
    std::int64_t userId = 0;
    // A clash of random codes is rare; the UNIQUE index tells us, and we draw again.
    for (int attempt = 0; userId == 0; ++attempt) {
        const std::string code = crypto::RandomAlphanumeric(kReferralCodeLength);
        auto insert = db.Prepare(
            "INSERT INTO users (email, password_hash, google_sub, referral_code, referred_by, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(referral_code) DO NOTHING");
        insert.Bind(1, email);
        if (passwordHash) {
            insert.Bind(2, *passwordHash);
        } else {
            insert.BindNull(2);
        }
        if (googleSub.empty()) {
            insert.BindNull(3);
        } else {
            insert.Bind(3, googleSub);
        }
        insert.Bind(4, code);
        if (referrerId) {
            insert.Bind(5, *referrerId);
        } else {
            insert.BindNull(5);
        }
        insert.Bind(6, nowMs);
        insert.Run();
        if (db.Changes() == 1) {
            userId = db.LastInsertId();
        } else if (attempt > 16) {
            throw SqliteError("no free referral code");
        }
    }
    Inbox::Add(db, userId, "Welcome to citydrive",
               "Drive, pass checkpoints and earn points you can withdraw.", nowMs);
    if (referrerId) {
        const std::int64_t reward = ReferralReward(db);
        db.Prepare(
              "INSERT INTO ledger (user_id, amount, kind, label, game_id, related_user_id, "
              "created_at) VALUES (?, ?, 'referral', ?, ?, ?, ?)")
            .Bind(1, *referrerId)
            .Bind(2, reward)
            .Bind(3, "Referral reward for inviting " + email)
            .Bind(4, static_cast<std::int64_t>(ServerContext::kGameId))
            .Bind(5, userId)
            .Bind(6, nowMs)
            .Run();
        Inbox::Add(db, *referrerId, "Referral reward",
                   email + " accepted your referral: " + std::to_string(reward) + " ORB", nowMs);
    }
    return userId;
}

nlohmann::ordered_json Accounts::Register(const std::string& body) const {
    const RequestFields fields(body);
    const std::string email = fields.Text("email");
    const std::string password = fields.Text("password");
    const std::string referredBy = fields.OptionalText("referred_by");
    if (!AccountRules::IsEmail(email)) {
        throw AccountErrors::IncorrectEmail();
    }
    if (!AccountRules::IsStrongPassword(password)) {
        throw AccountErrors::WeakPassword();
    }
    // Hashing is slow on purpose; it runs before the write lock is taken.
    const std::string hash = context_.hasher.Hash(password);
    const auto [userId, referralCode] = context_.database->Write([&](SqliteConnection& db) {
        if (FindByEmail(db, email)) {
            throw AccountErrors::EmailRegistered();
        }
        std::optional<std::int64_t> referrerId;
        if (!referredBy.empty()) {
            auto referrer = db.Prepare("SELECT id FROM users WHERE referral_code = ?");
            referrer.Bind(1, referredBy);
            if (!referrer.Step()) {
                throw ApiError::Of(400, "Referral code not found");
            }
            referrerId = referrer.Int(0);
        }
        const std::int64_t id = CreateUser(db, email, hash, "", referrerId, context_.NowMs());
        auto code = db.Prepare("SELECT referral_code FROM users WHERE id = ?");
        code.Bind(1, id);
        code.Step();
        return std::pair{id, code.Text(0)};
    });
    Log().info("registered user {}", userId);
    return {{"email", email},
            {"code", 200},
            {"description", "Account created"},
            {"token", context_.tokens.Issue(userId, context_.Now())},
            {"message", "Registered Successfully"},
            {"referralCode", referralCode}};
}

nlohmann::ordered_json Accounts::Login(const std::string& body) const {
    const RequestFields fields(body);
    const std::string email = fields.Text("email");
    const std::string loginType = fields.OptionalText("loginType");
    if (loginType.empty()) {
        return EmailLogin(email, fields.OptionalText("password"));
    }
    if (loginType == "google") {
        return GoogleLogin(email, fields.OptionalText("userToken"));
    }
    throw ApiError::Of(400, "Unknown loginType");
}

nlohmann::ordered_json Accounts::EmailLogin(const std::string& email,
                                            const std::string& password) const {
    if (!AccountRules::IsEmail(email)) {
        throw AccountErrors::IncorrectEmail();
    }
    const auto user = context_.database->Read(
        [&](SqliteConnection& db) { return FindByEmail(db, email); });
    if (!user) {
        throw AccountErrors::UserNotFound();
    }
    if (user->passwordHash.empty() || password.empty()) {
        throw AccountErrors::InvalidCredentials();
    }
    if (!context_.hasher.Verify(user->passwordHash, password)) {
        throw AccountErrors::IncorrectPassword();
    }
    return LoginAnswer(user->email, "", user->id, user->referralCode);
}

nlohmann::ordered_json Accounts::GoogleLogin(const std::string& email,
                                             const std::string& idToken) const {
    const auto claims = VerifyIdentityToken(context_.identityKey, context_.webClientId, idToken,
                                            context_.Now());
    // The token must name the e-mail the game sends; otherwise anyone holding
    // one valid token could sign in as any address.
    if (!claims || !AccountRules::IsEmail(email) ||
        sqlite3_stricmp(claims->email.c_str(), email.c_str()) != 0) {
        throw AccountErrors::InvalidCredentials();
    }
    const auto user = context_.database->Write([&](SqliteConnection& db) {
        auto found = FindByEmail(db, claims->email);
        if (!found) {
            CreateUser(db, claims->email, std::nullopt, claims->sub, std::nullopt, context_.NowMs());
            return *FindByEmail(db, claims->email);
        }
        if (found->googleSub.empty()) {
            db.Prepare("UPDATE users SET google_sub = ? WHERE id = ?")
                .Bind(1, claims->sub)
                .Bind(2, found->id)
                .Run();
        } else if (found->googleSub != claims->sub) {
            throw AccountErrors::InvalidCredentials();
        }
        return *found;
    });
    return LoginAnswer(user.email, "google", user.id, user.referralCode);
}

nlohmann::ordered_json Accounts::LoginAnswer(const std::string& email, const std::string& loginType,
                                             std::int64_t userId,
                                             const std::string& referralCode) const {
    return {{"email", email},
            {"loginType", loginType},
            {"code", 200},
            {"description", "Logged in"},
            {"token", context_.tokens.Issue(userId, context_.Now())},
            {"message", "Login Successfully"},
            {"referral_id", referralCode}};
}

nlohmann::ordered_json Accounts::ForgetPassword(const std::string& body) const {
    const RequestFields fields(body);
    const std::string email = fields.Text("email");
    if (!AccountRules::IsEmail(email)) {
        throw AccountErrors::IncorrectEmail();
    }
    const std::string token = crypto::Base64UrlEncode(crypto::RandomBytes(32));
    const std::int64_t userId = context_.database->Write([&](SqliteConnection& db) {
        const auto user = FindByEmail(db, email);
        if (!user) {
            throw AccountErrors::EmailNotRegistered();
        }
        if (user->passwordHash.empty()) {
            throw AccountErrors::NoPasswordToReset();
        }
        // Only the hash is kept: a copy of the database cannot reset passwords.
        db.Prepare("INSERT INTO password_resets (user_id, token_hash, expires_at) VALUES (?, ?, ?)")
            .Bind(1, user->id)
            .Bind(2, crypto::Base64Encode(crypto::Sha256(token)))
            .Bind(3, context_.NowMs() + kResetLifetimeMs)
            .Run();
        return user->id;
    });
    Log().info("password reset requested for user {}", userId);
    return {{"email", email}, {"description", "Reset link sent to Email"}};
}

std::int64_t Accounts::Authenticate(const std::string& token) const {
    if (token.empty()) {
        throw ApiError::Of(401, "Login required");
    }
    const auto userId = context_.tokens.Verify(token, context_.Now());
    const bool known = userId && context_.database->Read([&](SqliteConnection& db) {
        auto row = db.Prepare("SELECT 1 FROM users WHERE id = ?");
        row.Bind(1, *userId);
        return row.Step();
    });
    if (!known) {
        throw ApiError::Of(401, "Invalid or expired login token");
    }
    return *userId;
}

nlohmann::ordered_json Accounts::Invites(std::int64_t userId) const {
    return context_.database->Read([&](SqliteConnection& db) {
        auto rows = db.Prepare(
            "SELECT invited.id, invited.email, referrer.referral_code FROM users AS invited "
            "JOIN users AS referrer ON referrer.id = invited.referred_by "
            "WHERE invited.referred_by = ? ORDER BY invited.id");
        rows.Bind(1, userId);
        auto invites = nlohmann::ordered_json::array();
        while (rows.Step()) {
            invites.push_back({{"_id", std::to_string(rows.Int(0))},
                               {"email", rows.Text(1)},
                               {"referral_id", rows.Text(2)}});
        }
        const auto count = static_cast<std::int64_t>(invites.size());
        return nlohmann::ordered_json{{"code", 200},
                                      {"message", "Invites"},
                                      {"invites", std::move(invites)},
                                      {"totalCount", count}};
    });
}

}  // namespace citydrive::server
