/*
 * Carries out the operator's commands on the store: users, points, events, currencies, withdrawals
 * and backups. Arguments that can be judged alone are checked first, and those that need stored
 * data are checked inside the same Write as the change; either way a refusal is a
 * std::invalid_argument with a readable message. Notify and CompleteWithdrawal also hand the new
 * notification ids to push_, after their Write has returned.
 */
#include "admin/Admin.h"

#include <filesystem>
#include <stdexcept>

#include "rules/AccountRules.h"
#include "rules/Accounts.h"
#include "rules/Payout.h"
#include "service/ServerContext.h"

namespace citydrive::server {

// An empty clock falls back to the system clock; passing one lets a caller fix the time that is
// stored with the rows.
Admin::Admin(std::shared_ptr<Store> store, PasswordHasher::Cost cost, ServerClock clock)
    : store_(std::move(store)), hasher_(cost), clock_(clock ? std::move(clock) : ServerClock([] {
          return std::chrono::system_clock::now();
      })) {}

namespace {
void CheckPassword(const std::string& password) {
    if (!AccountRules::IsStrongPassword(password)) {
        throw std::invalid_argument(
            "the password must have at least 8 characters with an upper-case letter, a lower-case "
            "letter, a digit and a special character");
    }
}
}  // namespace

// Throws instead of returning an empty result, so callers can use it inline. They call it within
// their own Read or Write, so the lookup and the change that follows see the same data.
std::int64_t Admin::UserId(StoreReads& store, const std::string& email) {
    const auto id = store.FindUserIdByEmail(email);
    if (!id) {
        throw std::invalid_argument("no user with e-mail " + email);
    }
    return *id;
}

std::int64_t Admin::CreateUser(const std::string& email, const std::string& password,
                               const std::string& referralCode) {
    if (!AccountRules::IsEmail(email)) {
        throw std::invalid_argument("not an e-mail address: " + email);
    }
    CheckPassword(password);
    // Password hashing is slow by design, so it is done before the write transaction, which would
    // otherwise hold up other writers for that long.
    const std::string hash = hasher_.Hash(password);
    return store_->Write([&](StoreWrites& store) {
        // Checked ahead of the referral code, so a known address is reported as such even when the
        // code is wrong too.
        if (store.FindUserIdByEmail(email)) {
            throw std::invalid_argument("already registered: " + email);
        }
        std::optional<std::int64_t> referrer;
        // An empty code means no referrer. A code that matches nobody refuses the whole
        // registration instead of dropping the referral silently.
        if (!referralCode.empty()) {
            referrer = store.FindUserIdByReferralCode(referralCode);
            if (!referrer) {
                throw std::invalid_argument("no user with referral code " + referralCode);
            }
        }
        const auto created =
            Accounts::CreateUser(store, email, hash, "", referrer, ToMillis(clock_()));
        // Accounts::CreateUser can also come back without a user, so its result is tested before
        // the id is read.
        if (!created) {
            throw std::invalid_argument("already registered: " + email);
        }
        return created->id;
    });
}

void Admin::SetPassword(const std::string& email, const std::string& password) {
    CheckPassword(password);
    // Hashed outside the transaction for the same reason as in CreateUser; an unknown e-mail is
    // noticed only afterwards, inside Write.
    const std::string hash = hasher_.Hash(password);
    store_->Write([&](StoreWrites& store) { store.SetPasswordHash(UserId(store, email), hash); });
}

void Admin::RevokeLogins(const std::string& email) {
    store_->Write([&](StoreWrites& store) { store.RevokeLogins(UserId(store, email)); });
}

std::int64_t Admin::Grant(const std::string& email, std::int64_t points, const std::string& note) {
    return store_->Write([&](StoreWrites& store) {
        const std::int64_t userId = UserId(store, email);
        // A grant is a ledger row like any other change of points, with a default label when the
        // note is empty. The balance returned is read in the same transaction and so includes it.
        store.AddLedgerRow({userId, points, LedgerKind::Grant,
                            note.empty() ? std::string("granted by the operator") : note,
                            ServerContext::kGameId, std::nullopt, ToMillis(clock_())});
        return store.Balance(userId);
    });
}

std::int64_t Admin::Balance(const std::string& email) {
    return store_->Read([&](StoreReads& store) { return store.Balance(UserId(store, email)); });
}

std::int64_t Admin::CreateEvent(const EventDefinition& definition) {
    if (definition.name.empty()) {
        throw std::invalid_argument("an event needs a name");
    }
    // Equal times are refused as well, so an event cannot have zero length.
    if (definition.endMs <= definition.startMs) {
        throw std::invalid_argument("an event must end after it starts");
    }
    return store_->Write(
        [&](StoreWrites& store) { return store.AddEvent(definition, ToMillis(clock_())); });
}

void Admin::AddWinner(std::int64_t eventId, const std::string& email, std::int64_t score,
                      double usdAmount) {
    store_->Write([&](StoreWrites& store) {
        // The event is checked before the e-mail, so when both are unknown the message names the
        // event.
        if (!store.EventExists(eventId)) {
            throw std::invalid_argument("no event " + std::to_string(eventId));
        }
        store.AddWinner(eventId, UserId(store, email), score, usdAmount);
    });
}

// An empty e-mail addresses every user, while an unknown one throws. The returned number counts
// notifications written to inboxes, not pushes delivered.
int Admin::Notify(const std::string& email, const std::string& subject,
                  const std::string& message) {
    if (subject.empty()) {
        throw std::invalid_argument("a notification needs a subject");
    }
    std::vector<std::int64_t> created;
    store_->Write([&](StoreWrites& store) {
        const std::int64_t now = ToMillis(clock_());
        // The list lives outside the lambda, so it is cleared first; should the lambda be run
        // again, ids from the earlier run do not linger.
        created.clear();
        if (!email.empty()) {
            created.push_back(store.AddNotification(UserId(store, email), subject, message, now));
            return;
        }
        for (const auto id : store.UserIds()) {
            created.push_back(store.AddNotification(id, subject, message, now));
        }
    });
    // Comes after Write, so a push announces only what is already stored, and slow sending does
    // not hold the transaction open.
    push_.Relay(*store_, created);
    return static_cast<int>(created.size());
}

void Admin::SetRate(const std::string& symbol, double rate) {
    // Written as a negated comparison because NaN fails every comparison: rate <= 0 would let it
    // through.
    if (!(rate > 0)) {
        throw std::invalid_argument("a rate must be above 0");
    }
    store_->Write([&](StoreWrites& store) {
        if (!store.SetCurrencyRate(symbol, rate)) {
            throw std::invalid_argument("no currency " + symbol);
        }
    });
}

void Admin::AddCurrency(const std::string& symbol, const std::string& name, std::int32_t decimals,
                        double denominator, const std::string& imageUrl, double rate) {
    // The negated comparisons refuse NaN here too. Zero decimals are allowed, for a currency paid
    // in whole units.
    if (symbol.empty() || !(rate > 0) || !(denominator > 0) || decimals < 0) {
        throw std::invalid_argument("a currency needs a symbol, a rate and a denominator above 0");
    }
    const NewCurrency currency{symbol, name, decimals, denominator, imageUrl, rate};
    store_->Write([&](StoreWrites& store) {
        if (!store.AddCurrency(currency)) {
            throw std::invalid_argument("currency already exists: " + symbol);
        }
    });
}

void Admin::SetCurrencyActive(const std::string& symbol, bool active) {
    store_->Write([&](StoreWrites& store) {
        if (!store.SetCurrencyActive(symbol, active)) {
            throw std::invalid_argument("no currency " + symbol);
        }
    });
}

void Admin::CompleteWithdrawal(std::int64_t withdrawalId, const std::string& txHash) {
    if (txHash.empty()) {
        throw std::invalid_argument("a completed withdrawal needs its transfer hash");
    }
    const std::int64_t notification = store_->Write([&](StoreWrites& store) {
        const std::int64_t now = ToMillis(clock_());
        // Yields nothing unless the withdrawal is pending, so completing one twice, or completing
        // a cancelled one, throws before a notification is written.
        const auto settled = store.CompleteWithdrawal(withdrawalId, txHash, now);
        if (!settled) {
            throw std::invalid_argument("no pending withdrawal " + std::to_string(withdrawalId));
        }
        // The notification's id leaves the lambda as the result of Write, because the relay below
        // needs it once the transaction is over.
        return store.AddNotification(
            settled->userId, "Withdrawal completed",
            std::to_string(settled->amountOrb) + " ORB paid out in " + settled->symbol + ".", now);
    });
    push_.Relay(*store_, {notification});
}

std::int64_t Admin::CancelWithdrawal(std::int64_t withdrawalId) {
    return store_->Write([&](StoreWrites& store) {
        const std::int64_t now = ToMillis(clock_());
        // The status change comes first and acts as the guard: a withdrawal that is no longer
        // pending gives no result, so its points are not refunded a second time.
        const auto settled = store.CancelWithdrawal(withdrawalId, now);
        if (!settled) {
            throw std::invalid_argument("no pending withdrawal " + std::to_string(withdrawalId));
        }
        // The original debit stays and a second row balances it: a withdrawal of 50000 leaves
        // -50000 and then +50000 in the ledger. Status, refund and notification share this
        // transaction, so none of them is stored without the others.
        store.AddLedgerRow({settled->userId, settled->amountOrb, LedgerKind::Refund,
                            "withdrawal " + std::to_string(withdrawalId) + " cancelled",
                            ServerContext::kGameId, std::nullopt, now});
        store.AddNotification(settled->userId, "Withdrawal cancelled",
                              std::to_string(settled->amountOrb) + " ORB are back in your balance.",
                              now);
        return store.Balance(settled->userId);
    });
}

void Admin::SetReferralReward(std::int64_t points) {
    // Zero is accepted, which leaves invitations without points as a reward.
    if (points < 0) {
        throw std::invalid_argument("a referral reward cannot be negative");
    }
    store_->Write([&](StoreWrites& store) { store.SetReferralRewardPoints(points); });
}

std::vector<Admin::UserSummary> Admin::ListUsers() {
    return store_->Read([](StoreReads& store) { return store.ListUsers(); });
}

std::vector<Admin::WithdrawalSummary> Admin::ListWithdrawals() {
    // The rows are copied out first, so formatting the amounts happens after the read has ended.
    const auto rows = store_->Read([](StoreReads& store) { return store.ListWithdrawals(); });
    std::vector<WithdrawalSummary> list;
    list.reserve(rows.size());
    for (const WithdrawalListing& row : rows) {
        // Each entry carries the payout twice, as stored units and as the amount formatted with
        // the decimals kept in its own row.
        list.push_back({row.id, row.email, row.amountOrb, row.payoutUnits,
                        Payout::Amount(row.payoutUnits, row.payoutDecimals), row.symbol,
                        row.payoutDecimals, row.address, row.status});
    }
    return list;
}

std::vector<Admin::EventSummary> Admin::ListEvents() {
    return store_->Read([](StoreReads& store) { return store.ListEvents(); });
}

std::vector<Admin::CurrencySummary> Admin::ListCurrencies() {
    return store_->Read([](StoreReads& store) { return store.ListCurrencies(); });
}

std::vector<Admin::TotalDifference> Admin::VerifyTotals() {
    return store_->Read([](StoreReads& store) { return store.VerifyTotals(); });
}

std::int64_t Admin::CountUsers() {
    return store_->Read([](StoreReads& store) { return store.CountUsers(); });
}

void Admin::Backup(const std::string& target) {
    // Refuses any existing path, a directory included, so an earlier backup is not overwritten by
    // a repeated command.
    if (std::filesystem::exists(target)) {
        throw std::invalid_argument(target + " exists already");
    }
    store_->Backup(target);
}

}  // namespace citydrive::server
