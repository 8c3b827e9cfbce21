#pragma once
#include <set>

#include "storage/PgConnection.h"
#include "storage/Store.h"

namespace citydrive::server {

// The store's operations as PostgreSQL statements on one connection: each
// statement on its own for a read, one read-committed transaction for a
// unit of work.
//
// careful: several servers write to one database, so nothing here may
// rely on being the only writer. A unit of work takes the row lock of each
// player it reads or changes the points, signatures or login of, the first
// time it does, and holds it to its end: two units about one player run one
// after the other, whichever server runs them, and every check on a
// player's state sees what the unit before it committed. Locks are taken
// from an invited player towards the referrer, never back, so units do not
// wait on each other in a circle (and if they ever do, the server ends one
// and it runs again).
class PgQueries final : public StoreWrites {
  public:
    PgQueries(PgConnection& db, bool writing) : db_(db), writing_(writing) {}

    std::optional<StoredUser> FindUserByEmail(const std::string& email) override;
    std::optional<std::int64_t> FindUserIdByEmail(const std::string& email) override;
    std::optional<std::int64_t> FindUserIdByReferralCode(const std::string& code) override;
    bool LoginIsCurrent(std::int64_t userId, std::int64_t loginVersion) override;
    std::optional<std::int64_t> FindResetUser(const std::string& tokenHash,
                                              std::int64_t nowMs) override;
    std::vector<Invite> InvitesOf(std::int64_t referrerId) override;
    std::vector<std::int64_t> UserIds() override;
    std::int64_t CountUsers() override;

    std::int64_t Balance(std::int64_t userId) override;
    std::int64_t LevelPointsSince(std::int64_t userId, std::int64_t sinceMs) override;
    std::optional<UnpaidReferral> FindUnpaidReferral(std::int64_t invitedId) override;
    std::int64_t ReferralRewardsSince(std::int64_t referrerId, std::int64_t sinceMs) override;
    std::int64_t ReferralRewardPoints() override;
    std::vector<ReferralReward> ReferralRewardsOf(std::int64_t userId, std::int64_t limit,
                                                  std::int64_t offset) override;
    std::int64_t CountReferralRewards(std::int64_t userId) override;
    std::vector<LeaderRow> TopEarners(std::int64_t limit) override;

    std::optional<CurrencyRate> FindActiveCurrency(const std::string& symbol) override;
    std::vector<StoredCurrency> ActiveCurrencies() override;
    std::vector<StoredWithdrawal> WithdrawalsOf(std::int64_t userId) override;

    std::optional<StoredEvent> FindLiveEvent(std::int64_t nowMs) override;
    bool EventExists(std::int64_t eventId) override;
    std::vector<EventWinner> WinnersOf(std::int64_t eventId) override;
    std::vector<StoredEvent> Events(std::int64_t limit, std::int64_t offset) override;

    std::vector<StoredNotification> NotificationsOf(std::int64_t userId) override;
    std::optional<PushTarget> FindPushTarget(std::int64_t notificationId) override;

    std::vector<UserListing> ListUsers() override;
    std::vector<WithdrawalListing> ListWithdrawals() override;
    std::vector<EventListing> ListEvents() override;
    std::vector<CurrencyListing> ListCurrencies() override;
    std::vector<TotalDifference> VerifyTotals() override;

    std::int64_t BalanceForUpdate(std::int64_t userId) override;
    AddedUser AddUser(const NewUser& user) override;
    void SetGoogleSub(std::int64_t userId, const std::string& sub) override;
    void SetPasswordHash(std::int64_t userId, const std::string& hash) override;
    void RevokeLogins(std::int64_t userId) override;
    void ReplacePasswordReset(std::int64_t userId, const std::string& tokenHash,
                              std::int64_t expiresAtMs) override;
    void EndPasswordResets(std::int64_t userId) override;

    bool RememberSignature(std::int64_t userId, const std::string& signature,
                           std::int64_t signedAtMs, std::int64_t oldestMs) override;
    std::int64_t AddLedgerRow(const LedgerRow& row) override;
    void MarkReferralPaid(std::int64_t invitedId, std::int64_t paidAtMs) override;

    std::int64_t AddWithdrawal(const NewWithdrawal& withdrawal) override;
    std::optional<SettledWithdrawal> CompleteWithdrawal(std::int64_t withdrawalId,
                                                        const std::string& txHash,
                                                        std::int64_t nowMs) override;
    std::optional<SettledWithdrawal> CancelWithdrawal(std::int64_t withdrawalId,
                                                      std::int64_t nowMs) override;
    bool SetCurrencyRate(const std::string& symbol, double rate) override;
    bool SetCurrencyActive(const std::string& symbol, bool active) override;
    bool AddCurrency(const NewCurrency& currency) override;
    void SetReferralRewardPoints(std::int64_t points) override;

    std::int64_t AddNotification(std::int64_t userId, const std::string& subject,
                                 const std::string& message, std::int64_t nowMs) override;
    bool MarkNotificationRead(std::int64_t userId, std::int64_t notificationId,
                              std::int64_t nowMs) override;
    void SavePushToken(const PushToken& token) override;
    std::int64_t AddEvent(const NewEvent& event, std::int64_t nowMs) override;
    void AddWinner(std::int64_t eventId, std::int64_t userId, std::int64_t score,
                   double usdAmount) override;

    // PgQueries_Console.cpp
    std::optional<PlayerRecord> FindPlayer(std::int64_t userId) override;
    std::vector<LedgerEntry> LedgerOf(std::int64_t userId, std::int64_t limit,
                                      std::int64_t offset) override;
    std::int64_t CountLedgerRows(std::int64_t userId) override;
    ConsoleFigures Figures(std::int64_t earnedSinceMs) override;
    std::optional<StoredOperator> FindOperator(const std::string& email) override;
    std::optional<FoundOperatorSession> FindOperatorSession(const std::string& tokenHash) override;
    std::vector<AuditRow> AuditTrail(std::int64_t limit, std::int64_t offset) override;
    bool AddOperator(const std::string& email, const std::string& passwordHash,
                     std::int64_t nowMs) override;
    bool RevokeOperator(const std::string& email) override;
    void AddOperatorSession(const OperatorSession& session) override;
    void TouchOperatorSession(const std::string& tokenHash, std::int64_t nowMs) override;
    void EndOperatorSession(const std::string& tokenHash) override;
    std::int64_t AddAuditRow(const AuditRow& row) override;

  private:
    // In a unit of work: holds the player's row until the unit ends.
    void LockPlayer(std::int64_t userId);
    std::optional<SettledWithdrawal> Settled(const PgResult& updated);

    PgConnection& db_;
    const bool writing_;
    std::set<std::int64_t> locked_;
};

}  // namespace citydrive::server
