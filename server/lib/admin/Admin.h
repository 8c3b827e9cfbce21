#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "push/PushRelay.h"
#include "service/ServerClock.h"
#include "storage/Store.h"
#include "tokens/PasswordHasher.h"

namespace citydrive::server {

// The operator's side of the backend: everything needed to prepare any
// screen of the game. The admin command line and the embedded server offer
// the same operations. Refusals throw std::invalid_argument with a message
// meant for the operator.
class Admin {
  public:
    using UserSummary = UserListing;
    struct WithdrawalSummary {
        std::int64_t id = 0;
        std::string email;
        std::int64_t amountInOrb = 0;
        std::int64_t payoutUnits = 0;  // in 10^-decimals of one unit
        double amount = 0;             // payoutUnits as an amount of the currency
        std::string symbol;
        int decimals = 8;  // of the currency when it was paid out, for showing `amount`
        std::string address;
        std::string status;
    };
    using EventSummary = EventListing;
    using CurrencySummary = CurrencyListing;
    using TotalDifference = server::TotalDifference;
    using EventDefinition = NewEvent;

    Admin(std::shared_ptr<Store> store, PasswordHasher::Cost cost, ServerClock clock);

    // An e-mail account, as registration makes it, under the same password rules.
    std::int64_t CreateUser(const std::string& email, const std::string& password,
                            const std::string& referralCode = "");
    // Under the registration's password rules; ends the player's logins.
    void SetPassword(const std::string& email, const std::string& password);
    // Every login token issued to the player so far stops working.
    void RevokeLogins(const std::string& email);
    // Adds points (negative: removes) and returns the new balance.
    std::int64_t Grant(const std::string& email, std::int64_t points, const std::string& note = "");
    std::int64_t Balance(const std::string& email);

    std::int64_t CreateEvent(const EventDefinition& definition);
    void AddWinner(std::int64_t eventId, const std::string& email, std::int64_t score,
                   double usdAmount);

    // To one player, or to every player when `email` is empty; returns how many.
    int Notify(const std::string& email, const std::string& subject, const std::string& message);

    void SetRate(const std::string& symbol, double rate);
    void AddCurrency(const std::string& symbol, const std::string& name, std::int32_t decimals,
                     double denominator, const std::string& imageUrl, double rate);
    void SetCurrencyActive(const std::string& symbol, bool active);

    void CompleteWithdrawal(std::int64_t withdrawalId, const std::string& txHash);
    // A pending withdrawal is cancelled and its points go back to the
    // player, in one transaction; returns the player's new balance.
    std::int64_t CancelWithdrawal(std::int64_t withdrawalId);
    void SetReferralReward(std::int64_t points);

    std::vector<UserSummary> ListUsers();
    std::vector<WithdrawalSummary> ListWithdrawals();
    std::vector<EventSummary> ListEvents();
    std::vector<CurrencySummary> ListCurrencies();

    // Recomputes every player's balance and earned points from the ledger,
    // in one read snapshot, and returns where the kept totals differ.
    std::vector<TotalDifference> VerifyTotals();
    // How many players VerifyTotals looks at.
    std::int64_t CountUsers();
    // An online, consistent copy of the store into a new file.
    void Backup(const std::string& target);
    // Where the notifications of Notify and CompleteWithdrawal are pushed,
    // once committed; none by default.
    void SetPushSender(std::shared_ptr<PushSender> sender) { push_.SetSender(std::move(sender)); }
    // The store its operations run on, for the operator accounts beside them.
    const std::shared_ptr<Store>& store() const { return store_; }

  private:
    static std::int64_t UserId(StoreReads& store, const std::string& email);

    std::shared_ptr<Store> store_;
    PasswordHasher hasher_;
    ServerClock clock_;
    PushRelay push_;
};

}  // namespace citydrive::server
