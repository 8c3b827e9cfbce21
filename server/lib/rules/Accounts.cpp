/*
 * Creates accounts, signs players in by password or Google, resets forgotten passwords and checks
 * login tokens. Registration and reset follow one path: cheap checks first, then a password hash
 * behind a gate, then a store write that looks up again what may have changed while the hash ran.
 * Login versions link the parts: a login answer's token carries one, and Authenticate later
 * compares it with the store's. The limiters and login backoffs share one counter table, kept
 * apart by name, which must exist before they do.
 */
#include "rules/Accounts.h"

#include <algorithm>
#include <cctype>

#include "platform/base/Crypto.h"
#include "platform/base/Log.h"
#include "rules/AccountErrors.h"
#include "rules/AccountRules.h"
#include "rules/RequestFields.h"
#include "storage/MemoryCounterTable.h"
#include "storage/StorageError.h"
#include "tokens/IdentityToken.h"

namespace citydrive::server {

namespace {

// Shared by VerifyToken and RequireCurrentLogin, so a token that fails its own checks and one
// whose login version is out of date get the same answer.
ApiError InvalidLogin() { return ApiError::Of(401, "Invalid or expired login token"); }

constexpr std::size_t kReferralCodeLength = 8;
// One hour, 3,600,000 ms. The reset mail's text promises "within the hour", so the two have to
// change together.
constexpr std::int64_t kResetLifetimeMs = 60LL * 60 * 1000;
// The window of the per-hour limits. It equals the reset lifetime in value only; either can change
// without the other.
constexpr std::int64_t kHourMs = 60LL * 60 * 1000;
// Keys all the limits of one server keep in memory at most, together.
constexpr std::size_t kMaxCountedKeys = 500000;

// Keys of the in-memory limits: e-mails compare without case, as the table does.
std::string AccountKey(const std::string& email) {
    std::string key = email;
    for (char& c : key) {
        // The cast to unsigned char is needed because std::tolower has undefined behaviour for
        // negative values, which a plain char holds for non-ASCII bytes where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

// What a reset token is looked up by: its hash, only for a token of the
// shape we hand out (43 Base64url characters).
std::optional<std::string> ResetTokenHash(const std::string& token) {
    // 32 random bytes are 256 bits; at 6 bits a character that makes 43 characters without
    // padding. A token of another length or alphabet is turned away here, before any hashing or
    // store lookup.
    if (token.size() != 43 || !std::all_of(token.begin(), token.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        })) {
        return std::nullopt;
    }
    return crypto::Base64Encode(crypto::Sha256(token));
}

ApiError TooManyAttempts(std::int64_t waitMs) {
    // Rounds up to whole seconds, so the player is not told to return too early: 1 ms gives 1 s,
    // and 1500 ms gives (1500 + 999) / 1000 = 2 s.
    return ApiError::Of(
        429, "Too many attempts; try again in " + std::to_string((waitMs + 999) / 1000) + " s");
}

}  // namespace

std::optional<Accounts::CreatedUser> Accounts::CreateUser(
    StoreWrites& store, const std::string& email, const std::optional<std::string>& passwordHash,
    const std::string& googleSub, std::optional<std::int64_t> referrerId, std::int64_t nowMs) {
    CreatedUser created;
    // A clash of random codes is rare; the store tells us, and we draw again.
    for (int attempt = 0; created.id == 0; ++attempt) {
        created.referralCode = crypto::RandomAlphanumeric(kReferralCodeLength);
        const AddedUser added = store.AddUser(
            {email, passwordHash, googleSub, created.referralCode, referrerId, nowMs});
        // A new referral code cannot cure a taken e-mail, so this ends the loop at once and leaves
        // the refusal to the caller: Register and GoogleLogin each answer it differently.
        if (added.clash == UserClash::Email) {
            return std::nullopt;
        }
        if (added.clash == UserClash::None) {
            // A non-zero id is what ends the loop, so the store's user ids must never be 0.
            created.id = added.id;
        } else if (attempt > 16) {
            // Reached when attempt is 17, that is after eighteen clashes in a row. Without this
            // bound a store that kept reporting clashes would hold the unit of work in the loop
            // forever.
            throw StorageError("no free referral code");
        }
    }
    // Has to follow the loop, since it needs the final id. It goes through the caller's store
    // handle, so the notification belongs to the same unit of work as the account.
    store.AddNotification(created.id, "Welcome to citydrive",
                          "Drive, pass checkpoints and earn points you can withdraw.", nowMs);
    return created;
}

// Members are initialised in the order the header declares them, whatever the order here.
// ownCounters_ must stay declared before counters_, which is bound to it when the store has no
// shared table, and counters_ before the limiters and backoffs that take it. The context is kept
// by reference and must outlive this object.
Accounts::Accounts(const ServerContext& context)
    : context_(context),
      ownCounters_(context.store->SharedCounters() != nullptr
                       ? nullptr
                       : std::make_unique<MemoryCounterTable>(kMaxCountedKeys)),
      counters_(ownCounters_ ? *ownCounters_ : *context.store->SharedCounters()),
      hashGate_(context.limits.concurrentPasswordHashes,
                context.limits.concurrentPasswordHashesPerAddress,
                std::chrono::seconds(context.limits.passwordHashWaitSeconds)),
      registrations_(context.limits.registrationsPerAddressPerHour, kHourMs, counters_,
                     "registrations"),
      takenEmailAnswers_(context.limits.takenEmailAnswersPerAddressPerHour, kHourMs, counters_,
                         "taken-emails"),
      accountFailures_(context.limits.loginFailuresPerAccount,
                       context.limits.loginBackoffSeconds * 1000LL,
                       context.limits.loginBackoffMaxSeconds * 1000LL, counters_, "login-account"),
      addressFailures_(context.limits.loginFailuresPerAddress,
                       context.limits.loginBackoffSeconds * 1000LL,
                       context.limits.loginBackoffMaxSeconds * 1000LL, counters_, "login-address"),
      resetsByEmail_(context.limits.resetsPerEmailPerHour, kHourMs, counters_, "resets-email"),
      resetsByAddress_(context.limits.resetsPerAddressPerHour, kHourMs, counters_,
                       "resets-address"),
      // A login of an unknown e-mail verifies against this, so that it costs
      // what a known one costs and the answer time tells nothing.
      decoyHash_(context.hasher.Hash(crypto::Base64Encode(crypto::RandomBytes(16)))),
      mailer_(context.mail),
      publicUrl_(context.publicUrl) {}

// A read of its own, so the answer can be out of date by the time Register writes. It only spares
// a needless hash; the lookup inside Register's write decides.
bool Accounts::EmailTaken(const std::string& email) {
    return context_.store->Read(
        [&](StoreReads& store) { return store.FindUserByEmail(email).has_value(); });
}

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
    // careful: once an address has used its registrations, or its answers
    // about taken e-mails, a taken e-mail is answered as a free one is;
    // otherwise the answers would tell which e-mails have accounts.
    const std::int64_t now = context_.NowMs();
    const auto tooMany = [] {
        return ApiError::Of(429, "Too many registrations from this address; try again later");
    };
    // Asks for room without taking a place, so that a taken e-mail is charged to
    // takenEmailAnswers_ and not to the registrations.
    if (!registrations_.HasRoom(clientAddress, now)) {
        throw tooMany();
    }
    if (EmailTaken(email)) {
        if (!takenEmailAnswers_.TryTake(clientAddress, now)) {
            throw tooMany();
        }
        throw AccountErrors::EmailRegistered();
    }
    // The room seen above may have gone to a parallel request, so the result is checked again. The
    // place is taken before the hash and is not given back if a later step refuses, for example
    // over an unknown referral code.
    if (!registrations_.TryTake(clientAddress, now)) {
        throw tooMany();
    }
    const std::string hash = HashPassword(password, clientAddress);
    // The hash is computed before this unit of work opens, so the slow step does not run inside
    // it. A throw from the lambda abandons the whole registration.
    const CreatedUser created = context_.store->Write([&](StoreWrites& store) {
        // Checked again: another registration may have won the race.
        if (store.FindUserByEmail(email)) {
            throw AccountErrors::EmailRegistered();
        }
        std::optional<std::int64_t> referrerId;
        // No code means no referrer, but a code that matches nobody refuses the registration
        // instead of being dropped silently.
        if (!referredBy.empty()) {
            referrerId = store.FindUserIdByReferralCode(referredBy);
            if (!referrerId) {
                throw ApiError::Of(400, "Referral code not found");
            }
        }
        // The empty Google id marks an account not yet tied to Google; GoogleLogin fills it in at
        // the first matching sign-in. The clock is read again because the wait for a hash slot may
        // have made `now` stale.
        const auto user = CreateUser(store, email, hash, "", referrerId, context_.NowMs());
        if (!user) {
            throw AccountErrors::EmailRegistered();
        }
        return *user;
    });
    const auto& [userId, referralCode] = created;
    Log().info("registered user {}", userId);
    // The token is issued for login version 0, so a new account has to start at version 0 in the
    // store; otherwise RequireCurrentLogin would refuse this token on its first use.
    return {{"email", email},
            {"code", 200},
            {"description", "Account created"},
            {"token", context_.tokens.Issue(userId, 0, context_.Now())},
            {"message", "Registered Successfully"},
            {"referralCode", referralCode}};
}

std::string Accounts::HashPassword(const std::string& password, const std::string& clientAddress) {
    // The slot needs a name: an unnamed temporary would be destroyed at the end of this statement,
    // before the hash below has run.
    const HashGate::Slot slot(hashGate_, clientAddress);
    if (!slot.acquired()) {
        throw ApiError::Of(503, "The server is busy; try again shortly");
    }
    return context_.hasher.Hash(password);
}

bool Accounts::VerifyPassword(const std::string& hash, const std::string& password,
                              const std::string& clientAddress) {
    const HashGate::Slot slot(hashGate_, clientAddress);
    if (!slot.acquired()) {
        // Thrown rather than returned as false, because EmailLogin must tell a password that was
        // never checked from a wrong one.
        throw ApiError::Of(503, "The server is busy; try again shortly");
    }
    return context_.hasher.Verify(hash, password);
}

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
    // careful: the attempt is counted as failed before the hash and forgiven
    // when it was right. Counted after it, guesses sent at once would all be
    // checked before the first of them counted.
    const std::int64_t wait =
        LoginBackoff::ReserveBoth(accountFailures_, account, addressFailures_, clientAddress, now);
    if (wait > 0) {
        throw TooManyAttempts(wait);
    }
    const auto user =
        context_.store->Read([&](StoreReads& store) { return store.FindUserByEmail(email); });
    // Accounts created through Google have no password hash. They are treated like unknown e-mails
    // up to the verification, and are told apart only afterwards.
    const bool hasPassword = user && !user->passwordHash.empty();
    // An empty password is wrong whatever the account: no hash is spent on it.
    bool verified = false;
    try {
        // The order of the operands matters. hasPassword comes last so that an account without a
        // password still pays for a verification against the decoy; placed first, it would skip
        // the hash. It also keeps `verified` false whatever the decoy check returns.
        verified = !password.empty() &&
                   VerifyPassword(hasPassword ? user->passwordHash : decoyHash_, password,
                                  clientAddress) &&
                   hasPassword;
    } catch (const ApiError&) {
        // A busy server checked nothing: the attempt counts for no one.
        accountFailures_.Forgive(account, now);
        // Both reservations are taken back with the same `now` they were made with. Only ApiError
        // gets here; after any other exception the attempt stays counted.
        addressFailures_.Forgive(clientAddress, now);
        throw;
    }
    // The refusals from here on leave the reservation in place, and that is how an unknown e-mail,
    // an empty password and a wrong one all count as failures.
    if (!user) {
        throw AccountErrors::UserNotFound();
    }
    if (!hasPassword || password.empty()) {
        throw AccountErrors::InvalidCredentials();
    }
    if (!verified) {
        throw AccountErrors::IncorrectPassword();
    }
    // The two backoffs are told different things. The account hears of a success, while the
    // address only gets this one attempt back, so signing in to one account is not reported as a
    // success for everything tried from that address.
    accountFailures_.Succeeded(account, now);
    addressFailures_.Forgive(clientAddress, now);
    return LoginAnswer(user->email, "", user->id, user->loginVersion, user->referralCode);
}

nlohmann::ordered_json Accounts::GoogleLogin(const std::string& email,
                                             const std::string& idToken) const {
    // Yields no claims when the token does not verify. The condition below tests that first,
    // before it reads the claimed e-mail.
    const auto claims =
        VerifyIdentityToken(context_.identityKey, context_.webClientId, idToken, context_.Now());
    // The token must name the e-mail the game sends; otherwise anyone holding
    // one valid token could sign in as any address.
    if (!claims || !AccountRules::IsEmail(email) ||
        AccountKey(claims->email) != AccountKey(email)) {
        throw AccountErrors::InvalidCredentials();
    }
    // A write even for a returning player, because the same lookup may have to create the account
    // or tie it to a Google id, and both must happen in one unit of work.
    const auto user = context_.store->Write([&](StoreWrites& store) {
        auto found = store.FindUserByEmail(claims->email);
        if (!found) {
            if (!CreateUser(store, claims->email, std::nullopt, claims->sub, std::nullopt,
                            context_.NowMs())) {
                // Another first sign-in of the same player won the race.
                throw StorageError("the account was created meanwhile", true);
            }
            // CreateUser returns just the id and referral code, but the login answer also needs
            // the stored e-mail and login version. The row was added in this same unit of work, so
            // the lookup finds it.
            return *store.FindUserByEmail(claims->email);
        }
        // An account without a Google id, such as one made by Register, is tied to this one. From
        // then on a token with the same e-mail but another `sub` is refused.
        if (found->googleSub.empty()) {
            store.SetGoogleSub(found->id, claims->sub);
        } else if (found->googleSub != claims->sub) {
            throw AccountErrors::InvalidCredentials();
        }
        return *found;
    });
    return LoginAnswer(user.email, "google", user.id, user.loginVersion, user.referralCode);
}

nlohmann::ordered_json Accounts::LoginAnswer(const std::string& email, const std::string& loginType,
                                             std::int64_t userId, std::int64_t loginVersion,
                                             const std::string& referralCode) const {
    // Both logins end here. The version put into the token is the one read from the store, so
    // raising it there later makes this token fail RequireCurrentLogin.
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
    // The address is charged first, and || stops there when it is refused, so an address that is
    // out of resets does not use up those of the e-mail it names. Both are charged before the
    // account is looked up, so requests for unknown e-mails count too.
    if (!resetsByAddress_.TryTake(clientAddress, now) ||
        !resetsByEmail_.TryTake(AccountKey(email), now)) {
        throw ApiError::Of(429, "Too many password resets; try again later");
    }
    const std::string token = crypto::Base64UrlEncode(crypto::RandomBytes(32));
    // Only the hash is kept, so a copy of the database resets no password.
    const std::string tokenHash = *ResetTokenHash(token);
    // The hash is stored before the mail goes out, so the link works as soon as it arrives. If
    // sending fails, the stored hash stays until it expires or the next request replaces it.
    const std::int64_t userId = context_.store->Write([&](StoreWrites& store) {
        const auto user = store.FindUserByEmail(email);
        if (!user) {
            throw AccountErrors::EmailNotRegistered();
        }
        // An account that signs in only through Google has no password, so it gets its own refusal
        // rather than a link.
        if (user->passwordHash.empty()) {
            throw AccountErrors::NoPasswordToReset();
        }
        // One live link a player: a new request replaces the last one.
        store.ReplacePasswordReset(user->id, tokenHash, now + kResetLifetimeMs);
        return user->id;
    });
    try {
        mailer_.Send(
            email, "Your citydrive password",
            "Someone, probably you, asked to reset the password of this citydrive account.\n\n"
            "Choose a new one here within the hour:\n" +
                publicUrl_ + "user/reset?token=" + token +
                "\n\nIf it was not you, ignore this mail: your password stays as it is.\n");
    } catch (const std::exception& error) {
        Log().error("reset mail for user {} not sent: {}", userId, error.what());
        throw ApiError::Of(503, "The reset mail could not be sent; try again later");
    }
    Log().info("password reset mail sent for user {}", userId);
    return {{"email", email}, {"description", "Reset link sent to Email"}};
}

std::optional<std::int64_t> Accounts::ResetUser(const std::string& token) const {
    const auto tokenHash = ResetTokenHash(token);
    if (!tokenHash) {
        return std::nullopt;
    }
    return context_.store->Read(
        [&](StoreReads& store) { return store.FindResetUser(*tokenHash, context_.NowMs()); });
}

// Only reads: opening the link, even several times, does not use it up. ResetPassword does that.
ResetPage::Answer Accounts::ResetForm(const std::string& token) const {
    return ResetUser(token) ? ResetPage::Form(token) : ResetPage::Expired();
}

ResetPage::Answer Accounts::ResetPassword(const std::string& token, const std::string& password,
                                          const std::string& again,
                                          const std::string& clientAddress) {
    // Checked before the passwords, so a dead link is answered as expired and not with a complaint
    // about the input. The two refusals below show the form again with the same token, which is
    // still live.
    if (!ResetUser(token)) {
        return ResetPage::Expired();
    }
    if (password != again) {
        return ResetPage::Form(token, "The two passwords differ.");
    }
    if (!AccountRules::IsStrongPassword(password)) {
        return ResetPage::Form(token, "This password does not meet the rules below.");
    }
    const std::string hash = HashPassword(password, clientAddress);
    // Dereferenced without a check because ResetUser has already accepted this token, which it
    // does only when the token has a hash.
    const std::string tokenHash = *ResetTokenHash(token);
    const bool changed = context_.store->Write([&](StoreWrites& store) {
        // Looked up again: the link may have been used while the hash ran.
        const auto userId = store.FindResetUser(tokenHash, context_.NowMs());
        if (!userId) {
            return false;
        }
        // Setting the password and ending the resets share one unit of work. If a form is posted
        // twice, both may pass the first check, but the later write finds no reset and answers
        // Expired.
        store.SetPasswordHash(*userId, hash);
        store.EndPasswordResets(*userId);
        return true;
    });
    return changed ? ResetPage::Done() : ResetPage::Expired();
}

std::int64_t Accounts::Authenticate(const std::string& token) const {
    // The token's own checks come first, so a missing or forged one is refused without a read of
    // the store.
    const LoginTokens::Claims login = VerifyToken(token);
    RequireCurrentLogin(login);
    return login.userId;
}

LoginTokens::Claims Accounts::VerifyToken(const std::string& token) const {
    if (token.empty()) {
        throw ApiError::Of(401, "Login required");
    }
    const auto claims = context_.tokens.Verify(token, context_.Now());
    if (!claims) {
        throw InvalidLogin();
    }
    return *claims;
}

// The version must still be the user's: the operator raises it to end
// every login of a player.
void Accounts::RequireCurrentLogin(const LoginTokens::Claims& login) const {
    if (!context_.store->Read([&](StoreReads& store) {
            return store.LoginIsCurrent(login.userId, login.loginVersion);
        })) {
        throw InvalidLogin();
    }
}

nlohmann::ordered_json Accounts::Invites(std::int64_t userId) const {
    const auto invited =
        context_.store->Read([&](StoreReads& store) { return store.InvitesOf(userId); });
    // Made an array explicitly, so a player without invites gets [] and not null.
    auto invites = nlohmann::ordered_json::array();
    for (const Invite& invite : invited) {
        invites.push_back({{"_id", std::to_string(invite.invitedId)},
                           {"email", invite.invitedEmail},
                           {"referral_id", invite.referralCode}});
    }
    // Counted before the array is moved into the answer below; afterwards its size would no longer
    // be the number of invites.
    const auto count = static_cast<std::int64_t>(invites.size());
    return {{"code", 200},
            {"message", "Invites"},
            {"invites", std::move(invites)},
            {"totalCount", count}};
}

}  // namespace citydrive::server
