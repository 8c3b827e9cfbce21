/*
 * Manages console operators and their sessions on top of the store. SignIn checks the backoff
 * counters, then the password behind the hash gate, and on success writes a session and an audit
 * row together. The caller gets the raw cookie while the store gets its hash, so Session and
 * SignOut hash the cookie they receive to find the row. Session also ends expired rows as it meets
 * them. The backoff counters and the gate live in this object, not in the store, so they start
 * afresh with each instance.
 */
#include "OperatorAccounts.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/base/Crypto.h"
#include "platform/base/Log.h"
#include "rules/AccountRules.h"

namespace citydrive::server {

namespace {

constexpr std::int64_t kMinuteMs = 60LL * 1000;
// A session's last-seen time is written at most this often: each write is
// a commit, and a page view needs no more precision than this.
constexpr std::int64_t kTouchEveryMs = kMinuteMs;
// Two hashes at once: operators are few, and a login storm must not take
// the memory of the players' hashes.
constexpr int kHashSlots = 2;

std::int64_t NowMs(const ServerClock& clock) { return ToMillis(clock()); }

// Rounds up to whole seconds, so a wait of 1 ms reads as 1 s and not 0 s, and 1001 ms reads as 2
// s.
std::string TooManyAttempts(std::int64_t waitMs) {
    return "Too many attempts; try again in " + std::to_string((waitMs + 999) / 1000) + " s";
}

}  // namespace

// An empty clock falls back to the system clock. The decoy is hashed by hasher_ itself, and so at
// the same cost as real passwords; hasher_ must therefore stay declared before decoyHash_, since
// members are initialized in declaration order.
OperatorAccounts::OperatorAccounts(std::shared_ptr<Store> store, PasswordHasher::Cost cost,
                                   ServerClock clock, const ServerLimits& limits,
                                   ConsoleSessionLimits sessions)
    : store_(std::move(store)),
      hasher_(cost),
      clock_(clock ? std::move(clock)
                   : ServerClock([] { return std::chrono::system_clock::now(); })),
      sessions_(sessions),
      hashGate_(kHashSlots, std::chrono::seconds(limits.passwordHashWaitSeconds)),
      accountFailures_(limits.loginFailuresPerAccount, limits.loginBackoffSeconds * 1000LL,
                       limits.loginBackoffMaxSeconds * 1000LL),
      addressFailures_(limits.loginFailuresPerAddress, limits.loginBackoffSeconds * 1000LL,
                       limits.loginBackoffMaxSeconds * 1000LL),
      // An unknown e-mail is checked against this, so that it costs what a
      // known one costs and the answer time tells nothing.
      decoyHash_(hasher_.Hash(crypto::Base64Encode(crypto::RandomBytes(16)))) {}

std::string OperatorAccounts::Normalized(const std::string& email) {
    std::string key = email;
    for (char& c : key) {
        // The cast matters: std::tolower is undefined for a negative char, which a byte above 127
        // can be where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

std::string OperatorAccounts::CookieHash(const std::string& cookie) {
    return crypto::Base64Encode(crypto::Sha256(cookie));
}

void OperatorAccounts::Create(const std::string& email, const std::string& password,
                              const std::string& by, const std::string& from) {
    const std::string address = Normalized(email);
    if (!AccountRules::IsEmail(address)) {
        throw std::invalid_argument("not an e-mail address: " + email);
    }
    if (!AccountRules::IsStrongPassword(password)) {
        throw std::invalid_argument(
            "the password must have at least 8 characters with an upper-case letter, a lower-case "
            "letter, a digit and a special character");
    }
    // Hashing is slow on purpose, so it is finished before the write transaction opens.
    const std::string hash = hasher_.Hash(password);
    store_->Write([&](StoreWrites& store) {
        const std::int64_t now = NowMs(clock_);
        // False means the address already has a row. The throw leaves before the audit row is
        // added, so the trail records no creation that did not happen.
        if (!store.AddOperator(address, hash, now)) {
            throw std::invalid_argument("already an operator (revoked or not): " + address);
        }
        store.AddAuditRow({0, by, "create-operator", address, from, now});
    });
}

void OperatorAccounts::Revoke(const std::string& email, const std::string& by,
                              const std::string& from) {
    const std::string address = Normalized(email);
    store_->Write([&](StoreWrites& store) {
        // The audit row follows only a revocation that the store accepted; an address it does not
        // accept ends in the exception instead.
        if (!store.RevokeOperator(address)) {
            throw std::invalid_argument("no operator " + address);
        }
        store.AddAuditRow({0, by, "revoke-operator", address, from, NowMs(clock_)});
    });
}

std::vector<AuditRow> OperatorAccounts::Trail(std::int64_t limit, std::int64_t offset) {
    return store_->Read([&](StoreReads& store) { return store.AuditTrail(limit, offset); });
}

bool OperatorAccounts::VerifyPassword(const std::string& hash, const std::string& password) {
    // The slot is a named local so that it is held until the function returns, covering the whole
    // verification.
    const HashGate::Slot slot(hashGate_);
    if (!slot.acquired()) {
        throw Refused(503, "The server is busy; try again shortly");
    }
    return hasher_.Verify(hash, password);
}

OperatorAccounts::SignedIn OperatorAccounts::SignIn(const std::string& email,
                                                    const std::string& password,
                                                    const std::string& clientAddress) {
    const std::string account = Normalized(email);
    const std::int64_t now = NowMs(clock_);
    // careful: counted as failed before the hash and forgiven when right, as
    // a player's login is, so that guesses sent at once are counted as they
    // arrive.
    const std::int64_t wait =
        LoginBackoff::ReserveBoth(accountFailures_, account, addressFailures_, clientAddress, now);
    if (wait > 0) {
        throw Refused(429, TooManyAttempts(wait));
    }
    const auto found = store_->Read([&](StoreReads& store) { return store.FindOperator(account); });
    bool matches = false;
    try {
        // Runs for unknown e-mails too, with the decoy; the outcome is judged only after the hash
        // has been paid for.
        matches = VerifyPassword(found ? found->passwordHash : decoyHash_, password);
    } catch (const Refused&) {
        // A busy server tested no password, so the attempt reserved above is given back to both
        // counters before the refusal goes on to the caller.
        accountFailures_.Forgive(account, now);
        addressFailures_.Forgive(clientAddress, now);
        throw;
    }
    // A revoked operator is refused even with the right password. The reservation is not given
    // back on this path, so it stays counted as a failure. Past this check found is set, which the
    // code below relies on.
    if (!found || found->revoked || !matches) {
        // One answer for all three, so the page tells no one which e-mails are operators'.
        throw Refused(401, "Wrong e-mail or password");
    }
    accountFailures_.Succeeded(account, now);
    addressFailures_.Forgive(clientAddress, now);
    // Two independent random values: knowing the CSRF token, which is stored as it is, says
    // nothing about the cookie.
    SignedIn signedIn{crypto::Base64UrlEncode(crypto::RandomBytes(32)),
                      crypto::Base64UrlEncode(crypto::RandomBytes(32))};
    store_->Write([&](StoreWrites& store) {
        // Creation and last-seen both start at the time taken on entry, so the session's age
        // includes the time spent hashing.
        store.AddOperatorSession(
            {CookieHash(signedIn.cookie), found->id, signedIn.csrfToken, now, now});
        store.AddAuditRow({0, account, "sign-in", "", clientAddress, now});
    });
    Log().info("operator {} signed in to the console", found->id);
    return signedIn;
}

std::optional<FoundOperatorSession> OperatorAccounts::Session(const std::string& cookie) {
    if (cookie.empty()) {
        return std::nullopt;
    }
    const std::string hash = CookieHash(cookie);
    auto found = store_->Read([&](StoreReads& store) { return store.FindOperatorSession(hash); });
    if (!found) {
        return std::nullopt;
    }
    const std::int64_t now = NowMs(clock_);
    const OperatorSession& session = found->session;
    // Either limit ends the session, and reaching it exactly is enough. With the defaults that is
    // 1,800,000 ms since the last recorded request or 43,200,000 ms since sign-in. The absolute
    // limit uses the creation time, which touching does not move.
    if (now - session.lastSeenAtMs >= kMinuteMs * sessions_.idleMinutes ||
        now - session.createdAtMs >= kMinuteMs * 60 * sessions_.absoluteHours) {
        store_->Write([&](StoreWrites& store) { store.EndOperatorSession(hash); });
        return std::nullopt;
    }
    // Idle time counts from the last written value, so it can run slightly ahead: a request 59 s
    // after a write is not recorded, and with a 30-minute limit the session then ends 29 min 1 s
    // after that request.
    if (now - session.lastSeenAtMs >= kTouchEveryMs) {
        store_->Write([&](StoreWrites& store) { store.TouchOperatorSession(hash, now); });
    }
    // The returned copy still carries the last-seen time as it was read, even when the store has
    // just been touched.
    return found;
}

void OperatorAccounts::SignOut(const std::string& cookie) {
    const std::string hash = CookieHash(cookie);
    store_->Write([&](StoreWrites& store) { store.EndOperatorSession(hash); });
}

}  // namespace citydrive::server
