/*
 * Handles players' accounts: registration, login by password or Google, password resets by mail,
 * login tokens and the list of invited players. Public methods take request fields, refuse what is
 * cheap to refuse, and do slow hashing between database transactions, not inside them. Whatever
 * was read before a hash and matters to a write is therefore read again in that write. Logins are
 * tied to the user's login_version: tokens carry it, Authenticate compares it with the row, and
 * ResetPassword raises it to end earlier logins. The rate limits and the hash gate are shared by
 * the requests served through one object.
 */
#include "Accounts.h"

#include <algorithm>
#include <cctype>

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
// The reset mail tells the player "within the hour", so its text has to change together with this
// value.
constexpr std::int64_t kResetLifetimeMs = 60LL * 60 * 1000;
constexpr std::int64_t kHourMs = 60LL * 60 * 1000;

// A row of users as the login and reset paths need it. NULL password hashes and Google subjects
// arrive as empty strings, so emptiness is the test for a missing credential.
struct StoredUser {
    std::int64_t id = 0;
    std::string email;
    std::string passwordHash;  // empty: the account signs in with Google only
    std::string googleSub;
    std::string referralCode;
    std::int64_t loginVersion = 0;
};

// Takes the connection from its caller, so the same lookup serves a plain read and a check inside
// a write transaction.
std::optional<StoredUser> FindByEmail(SqliteConnection& db, const std::string& email) {
    auto row = db.Prepare(
        "SELECT id, email, COALESCE(password_hash, ''), COALESCE(google_sub, ''), referral_code, "
        "login_version FROM users WHERE email = ?");
    row.Bind(1, email);
    if (!row.Step()) {
        return std::nullopt;
    }
    // Filled by position: the column order of the SELECT must match the field order of StoredUser.
    return StoredUser{row.Int(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4), row.Int(5)};
}

// Keys of the in-memory limits: e-mails compare without case, as the table does.
std::string AccountKey(const std::string& email) {
    std::string key = email;
    for (char& c : key) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

// An unsalted digest gives the same text for the same token, which is what lets ResetUser find the
// row by equality.
std::string ResetTokenHash(const std::string& token) {
    return crypto::Base64Encode(crypto::Sha256(token));
}

// Rounds up, so 1500 ms is told as 2 s and a short remaining wait never reads as 0 s.
ApiError TooManyAttempts(std::int64_t waitMs) {
    return ApiError::Of(
        429, "Too many attempts; try again in " + std::to_string((waitMs + 999) / 1000) + " s");
}

}  // namespace

// Inserts the user and the welcome message through the caller's connection. Both callers run it
// inside a write transaction, so the account and its first message are stored together. A missing
// password, Google subject or referrer is stored as NULL, not as an empty string or zero.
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
        // The change count tells an insert from a skipped one, so it must be read before another
        // statement runs. Attempts count from 0 and give up above 16, which means the 18th clash
        // in a row throws.
        if (db.Changes() == 1) {
            userId = db.LastInsertId();
        } else if (attempt > 16) {
            throw SqliteError("no free referral code");
        }
    }
    Inbox::Add(db, userId, "Welcome to citydrive",
               "Drive, pass checkpoints and earn points you can withdraw.", nowMs);
    return userId;
}

// The two hour-long registration and reset limits count requests, while the two failure counters
// impose growing waits, configured in seconds and passed on in milliseconds. One gate serves
// hashing and verifying alike, so registrations, resets and logins compete for the same slots.
Accounts::Accounts(const ServerContext& context)
    : context_(context),
      hashGate_(context.limits.concurrentPasswordHashes,
                std::chrono::seconds(context.limits.passwordHashWaitSeconds)),
      registrations_(context.limits.registrationsPerAddressPerHour, kHourMs),
      accountFailures_(context.limits.loginFailuresPerAccount,
                       context.limits.loginBackoffSeconds * 1000LL,
                       context.limits.loginBackoffMaxSeconds * 1000LL),
      addressFailures_(context.limits.loginFailuresPerAddress,
                       context.limits.loginBackoffSeconds * 1000LL,
                       context.limits.loginBackoffMaxSeconds * 1000LL),
      resetsByEmail_(context.limits.resetsPerEmailPerHour, kHourMs),
      resetsByAddress_(context.limits.resetsPerAddressPerHour, kHourMs),
      // A login of an unknown e-mail verifies against this, so that it costs
      // what a known one costs and the answer time tells nothing.
      decoyHash_(context.hasher.Hash(crypto::Base64Encode(crypto::RandomBytes(16)))),
      mailer_(context.mail),
      publicUrl_(context.publicUrl) {}

// A snapshot for refusing early. It reserves nothing, so Register cannot rely on it once the
// transaction has closed.
bool Accounts::EmailTaken(const std::string& email) {
    return context_.database->Read(
        [&](SqliteConnection& db) { return FindByEmail(db, email).has_value(); });
}

// Validates, checks the e-mail, takes from the address's hourly allowance, hashes, then writes.
// The order has effects: a malformed request or a taken e-mail costs the address nothing, while an
// unknown referral code is found only after the allowance and the hash are spent.
nlohmann::ordered_json Accounts::Register(const std::string& body,
                                          const std::string& clientAddress) {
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
    // What is cheap to refuse is refused before the deliberately slow hash.
    if (EmailTaken(email)) {
        throw AccountErrors::EmailRegistered();
    }
    if (!registrations_.TryTake(clientAddress, context_.NowMs())) {
        throw ApiError::Of(429, "Too many registrations from this address; try again later");
    }
    const std::string hash = HashPassword(password);
    const auto [userId, referralCode] = context_.database->Write([&](SqliteConnection& db) {
        // Checked again: another registration may have won the race.
        if (FindByEmail(db, email)) {
            throw AccountErrors::EmailRegistered();
        }
        std::optional<std::int64_t> referrerId;
        if (!referredBy.empty()) {
            auto referrer = db.Prepare("SELECT id FROM users WHERE referral_code = ?");
            referrer.Bind(1, referredBy);
            // Thrown before the insert, so a wrong code creates no account; registering without a
            // code leaves the referrer NULL.
            if (!referrer.Step()) {
                throw ApiError::Of(400, "Referral code not found");
            }
            referrerId = referrer.Int(0);
        }
        const std::int64_t id = CreateUser(db, email, hash, "", referrerId, context_.NowMs());
        // CreateUser returns just the id, and the code was drawn inside it, so it is read back
        // within the same transaction.
        auto code = db.Prepare("SELECT referral_code FROM users WHERE id = ?");
        code.Bind(1, id);
        code.Step();
        return std::pair{id, code.Text(0)};
    });
    Log().info("registered user {}", userId);
    // The token is issued for login version 0. The INSERT leaves login_version to the column's
    // default, and the two must agree, or Authenticate would refuse the new player's first token.
    return {{"email", email},
            {"code", 200},
            {"description", "Account created"},
            {"token", context_.tokens.Issue(userId, 0, context_.Now())},
            {"message", "Registered Successfully"},
            {"referralCode", referralCode}};
}

// Waits for a slot and holds it until the hash is done. Call it outside a transaction, as the
// callers here do, or both the wait and the hash would keep the database busy.
std::string Accounts::HashPassword(const std::string& password) {
    const HashGate::Slot slot(hashGate_);
    if (!slot.acquired()) {
        throw ApiError::Of(503, "The server is busy; try again shortly");
    }
    return context_.hasher.Hash(password);
}

// Shares the gate with HashPassword. A 503 from here means that no password was compared, so it
// says nothing about whether the password was right.
bool Accounts::VerifyPassword(const std::string& hash, const std::string& password) {
    const HashGate::Slot slot(hashGate_);
    if (!slot.acquired()) {
        throw ApiError::Of(503, "The server is busy; try again shortly");
    }
    return context_.hasher.Verify(hash, password);
}

// An empty loginType selects the password login; a value other than "google" is refused instead of
// falling back to it.
nlohmann::ordered_json Accounts::Login(const std::string& body, const std::string& clientAddress) {
    const RequestFields fields(body);
    const std::string email = fields.Text("email");
    const std::string loginType = fields.OptionalText("loginType");
    if (loginType.empty()) {
        return EmailLogin(email, fields.OptionalText("password"), clientAddress);
    }
    if (loginType == "google") {
        return GoogleLogin(email, fields.OptionalText("userToken"));
    }
    throw ApiError::Of(400, "Unknown loginType");
}

nlohmann::ordered_json Accounts::EmailLogin(const std::string& email, const std::string& password,
                                            const std::string& clientAddress) {
    if (!AccountRules::IsEmail(email)) {
        throw AccountErrors::IncorrectEmail();
    }
    const std::string account = AccountKey(email);
    const std::int64_t now = context_.NowMs();
    // The longer of the two waits decides, since both must have run out: 2000 ms for the account
    // and 5000 ms for the address are told as 5 s.
    const std::int64_t wait = std::max(accountFailures_.WaitMs(account, now),
                                       addressFailures_.WaitMs(clientAddress, now));
    if (wait > 0) {
        throw TooManyAttempts(wait);
    }
    const auto user =
        context_.database->Read([&](SqliteConnection& db) { return FindByEmail(db, email); });
    const bool hasPassword = user && !user->passwordHash.empty();
    // The trailing test makes sure that a match with the decoy cannot count as a login. It stands
    // after the call so that the hash runs whether or not the account has a password.
    const bool verified =
        VerifyPassword(hasPassword ? user->passwordHash : decoyHash_, password) && hasPassword;
    if (!verified && !password.empty()) {
        accountFailures_.Failed(account, now);
        addressFailures_.Failed(clientAddress, now);
    }
    if (!user) {
        throw AccountErrors::UserNotFound();
    }
    // Covers an account without a password as well as an empty password sent for one that has it.
    if (!hasPassword || password.empty()) {
        throw AccountErrors::InvalidCredentials();
    }
    if (!verified) {
        throw AccountErrors::IncorrectPassword();
    }
    // Just the account's counter is reset. The address keeps its failures, so a good login to one
    // account does not wipe out the failed tries on others from the same address.
    accountFailures_.Succeeded(account);
    return LoginAnswer(user->email, "", user->id, user->loginVersion, user->referralCode);
}

// Signs in with a Google identity token, creating the account at its first use. Once the token is
// verified, the lookup uses the e-mail from the claims, not the one sent in the request.
nlohmann::ordered_json Accounts::GoogleLogin(const std::string& email,
                                             const std::string& idToken) const {
    const auto claims =
        VerifyIdentityToken(context_.identityKey, context_.webClientId, idToken, context_.Now());
    // The token must name the e-mail the game sends; otherwise anyone holding
    // one valid token could sign in as any address.
    if (!claims || !AccountRules::IsEmail(email) ||
        sqlite3_stricmp(claims->email.c_str(), email.c_str()) != 0) {
        throw AccountErrors::InvalidCredentials();
    }
    // Finding and creating share one write transaction, so two first logins at once cannot both
    // see the account as missing.
    const auto user = context_.database->Write([&](SqliteConnection& db) {
        auto found = FindByEmail(db, claims->email);
        if (!found) {
            CreateUser(db, claims->email, std::nullopt, claims->sub, std::nullopt,
                       context_.NowMs());
            // Read again instead of using the returned id, because the answer also needs the login
            // version and the referral code. The transaction sees its own insert, so the row is
            // there.
            return *FindByEmail(db, claims->email);
        }
        // An account that has no Google subject yet is linked to this one and keeps its password.
        // The copy returned below still has the empty subject, which does no harm as the answer
        // does not use it.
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
    return LoginAnswer(user.email, "google", user.id, user.loginVersion, user.referralCode);
}

// Shared by both kinds of login. The version was read earlier, so if it is raised before the token
// is issued, that token is already out of date and Authenticate refuses it.
nlohmann::ordered_json Accounts::LoginAnswer(const std::string& email, const std::string& loginType,
                                             std::int64_t userId, std::int64_t loginVersion,
                                             const std::string& referralCode) const {
    return {{"email", email},
            {"loginType", loginType},
            {"code", 200},
            {"description", "Logged in"},
            {"token", context_.tokens.Issue(userId, loginVersion, context_.Now())},
            {"message", "Login Successfully"},
            {"referral_id", referralCode}};
}

nlohmann::ordered_json Accounts::ForgetPassword(const std::string& body,
                                                const std::string& clientAddress) {
    const RequestFields fields(body);
    const std::string email = fields.Text("email");
    if (!AccountRules::IsEmail(email)) {
        throw AccountErrors::IncorrectEmail();
    }
    const std::int64_t now = context_.NowMs();
    // The address is asked first and the test stops at a refusal, so an address over its limit
    // cannot go on using up the allowance of somebody else's e-mail.
    if (!resetsByAddress_.TryTake(clientAddress, now) ||
        !resetsByEmail_.TryTake(AccountKey(email), now)) {
        throw ApiError::Of(429, "Too many password resets; try again later");
    }
    const std::string token = crypto::Base64UrlEncode(crypto::RandomBytes(32));
    // The token's hash is committed before the mail goes out, so the link works as soon as it
    // arrives and a slow mail server holds up no transaction.
    const std::int64_t userId = context_.database->Write([&](SqliteConnection& db) {
        const auto user = FindByEmail(db, email);
        if (!user) {
            throw AccountErrors::EmailNotRegistered();
        }
        if (user->passwordHash.empty()) {
            throw AccountErrors::NoPasswordToReset();
        }
        // One live link a player: a new request replaces the last one. Only
        // the hash is kept, so a copy of the database resets no password.
        db.Prepare("DELETE FROM password_resets WHERE user_id = ?").Bind(1, user->id).Run();
        db.Prepare("INSERT INTO password_resets (user_id, token_hash, expires_at) VALUES (?, ?, ?)")
            .Bind(1, user->id)
            .Bind(2, ResetTokenHash(token))
            .Bind(3, now + kResetLifetimeMs)
            .Run();
        return user->id;
    });
    try {
        // The path is appended directly, so the public URL has to end with a slash. The token
        // needs no escaping, as its alphabet is valid in a query.
        mailer_.Send(
            email, "Your citydrive password",
            "Someone, probably you, asked to reset the password of this citydrive account.\n\n"
            "Choose a new one here within the hour:\n" +
                publicUrl_ + "user/reset?token=" + token +
                "\n\nIf it was not you, ignore this mail: your password stays as it is.\n");
    } catch (const std::exception& error) {
        // The stored reset and the spent allowances stay after a failure; a later request replaces
        // the row. The log names the user by id and leaves out the token.
        Log().error("reset mail for user {} not sent: {}", userId, error.what());
        throw ApiError::Of(503, "The reset mail could not be sent; try again later");
    }
    Log().info("password reset mail sent for user {}", userId);
    return {{"email", email}, {"description", "Reset link sent to Email"}};
}

// Resolves a token to its user without using it up. Removing the row is left to the caller, which
// lets the form be shown and a rejected password be tried again.
std::optional<std::int64_t> Accounts::ResetUser(SqliteConnection& db,
                                                const std::string& token) const {
    // A token is 43 Base64url characters; anything else is not looked up.
    if (token.size() != 43 || !std::all_of(token.begin(), token.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        })) {
        return std::nullopt;
    }
    // Expiry is strict: at the exact millisecond in expires_at the link is already dead. Expired
    // rows are filtered here, not deleted.
    auto row =
        db.Prepare("SELECT user_id FROM password_resets WHERE token_hash = ? AND expires_at > ?");
    row.Bind(1, ResetTokenHash(token)).Bind(2, context_.NowMs());
    if (!row.Step()) {
        return std::nullopt;
    }
    return row.Int(0);
}

// Only reads, so opening the link, even several times, does not spend it.
ResetPage::Answer Accounts::ResetForm(const std::string& token) const {
    const bool live = context_.database->Read(
        [&](SqliteConnection& db) { return ResetUser(db, token).has_value(); });
    return live ? ResetPage::Form(token) : ResetPage::Expired();
}

// The link is checked before the passwords, so a dead one shows the expired page whatever was
// typed. A mismatch or a weak password returns the form with the link still live, because the row
// is deleted only together with the password change.
ResetPage::Answer Accounts::ResetPassword(const std::string& token, const std::string& password,
                                          const std::string& again) {
    if (!context_.database->Read(
            [&](SqliteConnection& db) { return ResetUser(db, token).has_value(); })) {
        return ResetPage::Expired();
    }
    if (password != again) {
        return ResetPage::Form(token, "The two passwords differ.");
    }
    if (!AccountRules::IsStrongPassword(password)) {
        return ResetPage::Form(token, "This password does not meet the rules below.");
    }
    const std::string hash = HashPassword(password);
    const bool changed = context_.database->Write([&](SqliteConnection& db) {
        // Looked up again: the link may have been used while the hash ran.
        const auto userId = ResetUser(db, token);
        if (!userId) {
            return false;
        }
        // Raising the version ends existing logins: a token issued at version 3 no longer matches
        // a row at version 4. It shares the statement with the new hash, so neither can change
        // without the other.
        db.Prepare(
              "UPDATE users SET password_hash = ?, login_version = login_version + 1 WHERE id = ?")
            .Bind(1, hash)
            .Bind(2, *userId)
            .Run();
        // Deleting in the same transaction makes the link work once; a second submission finds no
        // row and gets the expired page.
        db.Prepare("DELETE FROM password_resets WHERE user_id = ?").Bind(1, *userId).Run();
        return true;
    });
    return changed ? ResetPage::Done() : ResetPage::Expired();
}

// Returns the id of the token's user or throws 401. A token that verifies still costs a database
// read at each call, which is what lets a raised version take effect at the next request.
std::int64_t Accounts::Authenticate(const std::string& token) const {
    if (token.empty()) {
        throw ApiError::Of(401, "Login required");
    }
    const auto claims = context_.tokens.Verify(token, context_.Now());
    // The version must still be the user's: the operator raises it to end
    // every login of a player.
    const bool current = claims && context_.database->Read([&](SqliteConnection& db) {
        auto row = db.Prepare("SELECT 1 FROM users WHERE id = ? AND login_version = ?");
        row.Bind(1, claims->userId).Bind(2, claims->loginVersion);
        return row.Step();
    });
    if (!current) {
        throw ApiError::Of(401, "Invalid or expired login token");
    }
    return claims->userId;
}

// Lists the players who registered with this user's code, in order of id. The joined referrer is
// the user itself, so each entry repeats the same referral code; with no invites the array is
// empty and the count 0.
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
        // Counted before the array is moved into the answer, since afterwards its size would no
        // longer be the number of invites.
        const auto count = static_cast<std::int64_t>(invites.size());
        return nlohmann::ordered_json{{"code", 200},
                                      {"message", "Invites"},
                                      {"invites", std::move(invites)},
                                      {"totalCount", count}};
    });
}

}  // namespace citydrive::server
