#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "storage/CounterTable.h"
#include "storage/StoreRecords.h"

namespace citydrive::server {

// What a request may read. Every operation runs inside the unit of work it
// was handed to (Store::Read or Store::Write) and throws StorageError when the
// store fails; a missing row is an empty answer, never an exception.
class StoreReads {
  public:
    virtual ~StoreReads() = default;

    // --- players
    // The e-mail compares without case, here and in every uniqueness rule.
    virtual std::optional<StoredUser> FindUserByEmail(const std::string& email) = 0;
    virtual std::optional<std::int64_t> FindUserIdByEmail(const std::string& email) = 0;
    virtual std::optional<std::int64_t> FindUserIdByReferralCode(const std::string& code) = 0;
    // True while the player exists and `loginVersion` is still theirs.
    virtual bool LoginIsCurrent(std::int64_t userId, std::int64_t loginVersion) = 0;
    // The player of a reset token (by its hash) that has not expired at `nowMs`.
    virtual std::optional<std::int64_t> FindResetUser(const std::string& tokenHash,
                                                      std::int64_t nowMs) = 0;
    // The players `referrerId` invited, oldest first.
    virtual std::vector<Invite> InvitesOf(std::int64_t referrerId) = 0;
    // Every player's id, ascending.
    virtual std::vector<std::int64_t> UserIds() = 0;
    virtual std::int64_t CountUsers() = 0;

    // --- points
    // The kept balance (0 for an unknown player). Inside a write it may
    // change under the caller: use BalanceForUpdate to decide on it.
    virtual std::int64_t Balance(std::int64_t userId) = 0;
    // Positive score rows of the player since `sinceMs`.
    virtual std::int64_t LevelPointsSince(std::int64_t userId, std::int64_t sinceMs) = 0;
    // The invitation of `invitedId` whose referrer is not paid yet.
    virtual std::optional<UnpaidReferral> FindUnpaidReferral(std::int64_t invitedId) = 0;
    // How many referral rewards `referrerId` was paid since `sinceMs`.
    virtual std::int64_t ReferralRewardsSince(std::int64_t referrerId, std::int64_t sinceMs) = 0;
    // The operator's setting; 0 when unset.
    virtual std::int64_t ReferralRewardPoints() = 0;
    // A referrer's rewards, newest first, a page of them.
    virtual std::vector<ReferralReward> ReferralRewardsOf(std::int64_t userId, std::int64_t limit,
                                                          std::int64_t offset) = 0;
    virtual std::int64_t CountReferralRewards(std::int64_t userId) = 0;
    // Players with earned points, most first (ties: lower id first).
    virtual std::vector<LeaderRow> TopEarners(std::int64_t limit) = 0;

    // --- currencies and withdrawals
    virtual std::optional<CurrencyRate> FindActiveCurrency(const std::string& symbol) = 0;
    // Active currencies, in the order they were added.
    virtual std::vector<StoredCurrency> ActiveCurrencies() = 0;
    // A player's withdrawals, newest first.
    virtual std::vector<StoredWithdrawal> WithdrawalsOf(std::int64_t userId) = 0;

    // --- events
    // The active event running at `nowMs` (the latest started); only its id
    // and name are filled in.
    virtual std::optional<StoredEvent> FindLiveEvent(std::int64_t nowMs) = 0;
    virtual bool EventExists(std::int64_t eventId) = 0;
    // Highest score first, ties in the order they were added.
    virtual std::vector<EventWinner> WinnersOf(std::int64_t eventId) = 0;
    // Latest start first, a page of them.
    virtual std::vector<StoredEvent> Events(std::int64_t limit, std::int64_t offset) = 0;

    // --- notifications
    // A player's notifications, newest first.
    virtual std::vector<StoredNotification> NotificationsOf(std::int64_t userId) = 0;
    // Where a notification is pushed: none when its player has no token or
    // has pushes off.
    virtual std::optional<PushTarget> FindPushTarget(std::int64_t notificationId) = 0;

    // --- the operator's listings, each in the order of the rows' ids
    // (events: latest start first)
    virtual std::vector<UserListing> ListUsers() = 0;
    virtual std::vector<WithdrawalListing> ListWithdrawals() = 0;
    // Withdrawals neither completed nor cancelled.
    virtual std::int64_t CountPendingWithdrawals() = 0;
    virtual std::vector<EventListing> ListEvents() = 0;
    virtual std::vector<CurrencyListing> ListCurrencies() = 0;
    // Every player's balance and earned points recomputed from the ledger in
    // one snapshot, where they differ from the kept totals; by player id,
    // "balance" before "earned".
    virtual std::vector<TotalDifference> VerifyTotals() = 0;

    // --- the operator console
    virtual std::optional<PlayerRecord> FindPlayer(std::int64_t userId) = 0;
    // A player's ledger, newest first, a page of it.
    virtual std::vector<LedgerEntry> LedgerOf(std::int64_t userId, std::int64_t limit,
                                              std::int64_t offset) = 0;
    virtual std::int64_t CountLedgerRows(std::int64_t userId) = 0;
    virtual ConsoleFigures Figures(std::int64_t earnedSinceMs) = 0;
    // Operators' e-mails are kept and looked up in lower case.
    virtual std::optional<StoredOperator> FindOperator(const std::string& email) = 0;
    // A session whose operator is not revoked; none otherwise.
    virtual std::optional<FoundOperatorSession> FindOperatorSession(
        const std::string& tokenHash) = 0;
    // Newest first, a page of them.
    virtual std::vector<AuditRow> AuditTrail(std::int64_t limit, std::int64_t offset) = 0;
};

// What one atomic unit of work may change, beside reading what it has
// written so far.
class StoreWrites : public StoreReads {
  public:
    // The balance, held against every other writer until the unit ends, so
    // that a check on it and the debit that follows cannot be interleaved.
    virtual std::int64_t BalanceForUpdate(std::int64_t userId) = 0;

    // --- players
    // A clash with an existing e-mail (without case) or referral code is
    // the answer, not an exception, and leaves nothing behind.
    virtual AddedUser AddUser(const NewUser& user) = 0;
    virtual void SetGoogleSub(std::int64_t userId, const std::string& sub) = 0;
    // Also ends every login of the player (raises their login version).
    virtual void SetPasswordHash(std::int64_t userId, const std::string& hash) = 0;
    virtual void RevokeLogins(std::int64_t userId) = 0;
    // The one live reset of a player: replaces any earlier one.
    virtual void ReplacePasswordReset(std::int64_t userId, const std::string& tokenHash,
                                      std::int64_t expiresAtMs) = 0;
    virtual void EndPasswordResets(std::int64_t userId) = 0;

    // --- points
    // Records that the player sent this signature; false when it is kept
    // already (a replay), however old. Signatures signed before
    // `forgetBeforeMs` may be swept now or later.
    virtual bool RememberSignature(std::int64_t userId, const std::string& signature,
                                   std::int64_t signedAtMs, std::int64_t forgetBeforeMs) = 0;
    // Counts one follow-up of a withdrawal (a score post of 0 points) unless
    // the player had `free` of them and `perWithdrawal` for each of their
    // withdrawals already; false then, and nothing counted.
    virtual bool CountWithdrawalFollowUp(std::int64_t userId, std::int64_t free,
                                         std::int64_t perWithdrawal) = 0;
    // Returns the row's id.
    virtual std::int64_t AddLedgerRow(const LedgerRow& row) = 0;
    virtual void MarkReferralPaid(std::int64_t invitedId, std::int64_t paidAtMs) = 0;

    // --- withdrawals and currencies
    // Returns the withdrawal's id; it starts "pending".
    virtual std::int64_t AddWithdrawal(const NewWithdrawal& withdrawal) = 0;
    // A pending withdrawal moves on; none when there is no pending one of
    // that id (then nothing changed).
    virtual std::optional<SettledWithdrawal> CompleteWithdrawal(std::int64_t withdrawalId,
                                                                const std::string& txHash,
                                                                std::int64_t nowMs) = 0;
    virtual std::optional<SettledWithdrawal> CancelWithdrawal(std::int64_t withdrawalId,
                                                              std::int64_t nowMs) = 0;
    // False when there is no such currency.
    virtual bool SetCurrencyRate(const std::string& symbol, double rate) = 0;
    virtual bool SetCurrencyActive(const std::string& symbol, bool active) = 0;
    // False when the symbol exists already; a new currency is active.
    virtual bool AddCurrency(const NewCurrency& currency) = 0;
    virtual void SetReferralRewardPoints(std::int64_t points) = 0;
    // A row changed only to learn that the store takes writes (a health
    // check): a count, so that every call changes its bytes.
    virtual void CountHealthCheck() = 0;

    // --- notifications and events
    // Returns the notification's id; it starts unread.
    virtual std::int64_t AddNotification(std::int64_t userId, const std::string& subject,
                                         const std::string& message, std::int64_t nowMs) = 0;
    // False when the player has no notification of that id.
    virtual bool MarkNotificationRead(std::int64_t userId, std::int64_t notificationId,
                                      std::int64_t nowMs) = 0;
    // The player's one registration, replacing any earlier one.
    virtual void SavePushToken(const PushToken& token) = 0;
    // Returns the event's id.
    virtual std::int64_t AddEvent(const NewEvent& event, std::int64_t nowMs) = 0;
    virtual void AddWinner(std::int64_t eventId, std::int64_t userId, std::int64_t score,
                           double usdAmount) = 0;

    // --- the operator console
    // False when the e-mail is an operator's already, revoked or not.
    virtual bool AddOperator(const std::string& email, const std::string& passwordHash,
                             std::int64_t nowMs) = 0;
    // Also ends every session of the operator; false when there is none of
    // that e-mail.
    virtual bool RevokeOperator(const std::string& email) = 0;
    virtual void AddOperatorSession(const OperatorSession& session) = 0;
    virtual void TouchOperatorSession(const std::string& tokenHash, std::int64_t nowMs) = 0;
    virtual void EndOperatorSession(const std::string& tokenHash) = 0;
    // Returns the row's id; rows are never changed or removed.
    virtual std::int64_t AddAuditRow(const AuditRow& row) = 0;
};

// Hands `work` to `run`, which calls what it is given once with an Arg&
// (through a std::function, so that it need not be a template), and returns
// what `work` returned.
template <class Arg, class Run, class Work>
auto RunReturning(Run&& run, Work&& work) {
    using Result = decltype(work(std::declval<Arg&>()));
    if constexpr (std::is_void_v<Result>) {
        run([&](Arg& arg) { work(arg); });
    } else {
        std::optional<Result> result;
        run([&](Arg& arg) { result.emplace(work(arg)); });
        return std::move(*result);
    }
}

// The backend's data. Shared by every request thread.
class Store {
  public:
    virtual ~Store() = default;

    // Runs `work` outside any unit of work and returns its value. It sees
    // only committed units; its operations need not share one snapshot (an
    // operation that must, such as VerifyTotals, is one snapshot itself).
    template <class Work>
    auto Read(Work&& work) {
        return RunReturning<StoreReads>(
            [this](const std::function<void(StoreReads&)>& unit) { RunRead(unit); }, work);
    }

    // Runs `work` as one atomic unit and answers only once it is durable;
    // returns its value. An exception thrown by `work` undoes the unit (and
    // only it) and is rethrown here. careful: `work` may be run again after
    // a conflict with another writer, so it must touch nothing but the
    // store: mails, pushes, logs of success and slow hashing go before or
    // after it, and what it captures by reference it must set, not add to.
    // A unit of work must not start another.
    template <class Work>
    auto Write(Work&& work) {
        return RunReturning<StoreWrites>(
            [this](const std::function<void(StoreWrites&)>& unit) { RunWrite(unit); }, work);
    }

    // A store that can run a score post's whole unit in one round trip runs
    // it here, with the same locks, checks and rows as the rules' own unit,
    // and answers; none when the rules must run the unit themselves (this
    // store cannot, the post pays a referral or follows a withdrawal, or
    // its login version is no longer the player's), and then nothing was
    // changed.
    // Durable when it answers.
    virtual std::optional<ScorePostOutcome> TryPostScore(const ScorePost& /*post*/) {
        return std::nullopt;
    }

    // True when the store answers a read; for health checks. Never throws.
    virtual bool Ping() = 0;
    // An online, consistent copy into the file `target`, which must not
    // exist yet; readable by its owner only, and on disk when this returns.
    virtual void Backup(const std::filesystem::path& target) = 0;
    // Names the store for the server's start line (no password in it).
    virtual std::string Describe() const = 0;
    // Commits made so far; one may hold several units of work.
    virtual std::uint64_t Commits() const = 0;
    // The limits' counters that every server of this store shares, living as
    // long as the store; none for a store of one server, which counts them
    // in its memory.
    virtual CounterTable* SharedCounters() { return nullptr; }

    // Told of every commit: the units of work it held and the seconds it
    // took. Set before the store is shared; called on the committing thread.
    using CommitObserver = std::function<void(std::size_t units, double seconds)>;
    void ObserveCommits(CommitObserver observer) { commitObserver_ = std::move(observer); }

  protected:
    virtual void RunRead(const std::function<void(StoreReads&)>& work) = 0;
    virtual void RunWrite(const std::function<void(StoreWrites&)>& work) = 0;
    void Committed(std::size_t units, double seconds) const {
        if (commitObserver_) {
            commitObserver_(units, seconds);
        }
    }

  private:
    CommitObserver commitObserver_;
};

}  // namespace citydrive::server
