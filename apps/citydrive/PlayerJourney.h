#pragma once
#include <spdlog/sinks/ringbuffer_sink.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Autopilot.h"

namespace citydrive {

class BackendSession;
class GameRunner;
class Transcript;

// The steps a person takes through the game's screens, each waiting on what
// the screen shows and telling the transcript what happened. A step returns
// false (after saying why) when the screen never showed what it waited for.
class PlayerJourney {
  public:
    PlayerJourney(GameRunner& runner, Transcript& transcript);

    // A fresh e-mail and a password that meets the backend's rules (upper
    // and lower case, a digit, a special character), for an account of a run.
    struct Credentials {
        std::string email;
        std::string password;
    };
    static Credentials FreshCredentials();

    // Launch: the start scene, then the main menu with its account screens.
    bool OpenMainMenu();
    // The menu shows the logged-in view (a remembered login).
    bool LoggedIn() const;
    // The automatic login of a remembered account that had not logged in
    // at launch, which the game sends again while the backend is busy.
    enum class RememberedLogin { LoggedIn, Unknown, Failed };
    // Waits up to `seconds` of game time for it: Unknown as soon as the
    // backend says it has no such account (a registration that never
    // completed), Failed on any other refusal or when the wait ends.
    RememberedLogin WaitForRememberedLogin(double seconds);
    // With a referral code, typed into the form's referral field.
    bool Register(const std::string& email, const std::string& password,
                  const std::string& referralCode = "");
    bool LogIn(const std::string& email, const std::string& password);
    bool LogOut();
    // From the main menu's play sequence through the vehicle selection.
    bool ChooseVehicle(int vehicle);
    // Levels first..last from the level list, then back to the main menu
    // once every score post has been answered.
    bool PlayLevels(int first, int last);
    bool ShowAccountPanel();
    // Waits until the menu's cash text shows `total`, as it does once the
    // refreshed total has arrived.
    bool WaitForMenuCash(long total, double seconds = 60);
    // The same for a total that may change while it waits.
    bool WaitForMenuCash(const std::function<long()>& total, double seconds = 60);

    // ---- The leaderboard and referral screens ----------------------------
    // Opens the leaderboard: the live event and, with winners, its rows.
    bool OpenLeaderboard();
    bool ShowPreviousWinners();
    bool CloseLeaderboard();
    // Opens the referral popup and copies the code it shows.
    bool OpenReferrals();
    bool ShowReferralInvites();
    bool ShowReferralRewards();
    bool CloseReferrals();
    bool liveEventTimerShown() const { return liveTimerShown_; }
    const std::string& referralCodeShown() const { return codeShown_; }
    const std::string& copiedText() const { return copied_; }
    // Each row's texts as the screen shows them, cells joined by " | ".
    const std::vector<std::string>& leaderboardRows() const { return leaderboardRows_; }
    const std::vector<std::string>& previousWinnerRows() const { return previousWinnerRows_; }
    const std::vector<std::string>& inviteRows() const { return inviteRows_; }
    const std::vector<std::string>& rewardRows() const { return rewardRows_; }

    // ---- The wallet ------------------------------------------------------
    // The cash-out button with a balance below the minimum: the progress
    // panel opens and is closed again. False when the cash-out panel opened.
    bool ShowBelowMinimum();
    // The cash-out panel: the currency at this position of the backend's
    // list, the payout e-mail, the whole balance withdrawn, then the
    // follow-up post and the refreshed balance.
    bool Withdraw(int currency, const std::string& payoutEmail);
    // The transaction history; the rows this opening built, five texts each.
    using HistoryRow = std::vector<std::string>;
    bool ShowTransactions(std::vector<HistoryRow>& rows);

    // The balance the main menu's cash text shows (-1 when it shows none).
    long MenuBalance() const;
    // The amount a cash text stands for: "1.5K" is 1500; -1 for no number.
    static long CashAmount(const std::string& text);
    // The balance the account panel showed when it was last opened.
    long PanelBalance() const { return panelBalance_; }
    const std::vector<Autopilot::LevelRun>& levelRuns() const { return runs_; }
    int levelsCompleted() const;
    int checkpointsPassed() const;
    int backendCalls() const { return calls_; }
    int backendFailures() const { return failures_; }

    // ---- Push notifications and the inbox (PlayerJourney_Inbox.cpp) ----
    // Keeps the device's log lines for the transcript (the push arrives in
    // one). Call it before the first backend call: a logger's sinks may not
    // change while another thread, such as the backend's, writes to it.
    void TapDeviceLog();
    // Opens the notifications switch and turns it on, once the device's
    // push token is stored.
    bool TurnOnNotifications();
    // The operator's notification through the admin API, pushed to this
    // device; skipped, and said so, when the backend is not in this process.
    bool ReceiveOperatorPush(BackendSession& session, const std::string& email);
    // Opens the inbox: rows as the backend listed them, and the badge.
    bool OpenInbox();
    // Opens the newest notification: the details panel and its read mark.
    bool OpenNotification();
    // Opens the inbox again; it sends no request while its rows exist.
    bool ReopenInbox();
    // One line for the demo's summary.
    std::string InboxSummary() const;

  private:
    bool WaitShown(std::string_view name, double seconds = 30);
    bool Click(std::string_view name, double seconds = 30);
    bool Type(std::string_view field, const std::string& text);
    std::string TextOf(std::string_view name) const;
    bool WaitForBackend(double seconds = 30);
    bool Fail(const std::string& why);
    // Tells the transcript of every toast and of every change of the menu's
    // cash text, as they appear.
    void FollowToastsAndCash();
    // Prints and returns the rows under `container`.
    std::vector<std::string> ReadRows(std::string_view container, std::string_view list);
    // Presses the list's control and reads its rows once the answers are in.
    bool ShowList(std::string_view button, std::string_view container, std::string_view list,
                  std::vector<std::string>& rows);

    GameRunner& runner_;
    Transcript& transcript_;
    std::vector<Autopilot::LevelRun> runs_;
    int calls_ = 0;
    int failures_ = 0;
    // The last failed backend call as the transcript told it, for a step
    // whose screen says nothing about why it failed.
    std::string lastFailure_;
    long panelBalance_ = -1;
    struct Follower;
    std::shared_ptr<Follower> follower_;
    bool liveTimerShown_ = false;
    std::string codeShown_;
    std::string copied_;
    std::vector<std::string> leaderboardRows_, previousWinnerRows_, inviteRows_, rewardRows_;

    // ---- Push notifications and the inbox ----
    struct InboxSeen {
        bool switchOn = false;
        std::string push = "not sent";
        int listed = -1;
        std::string badge;
        std::string opened;
        bool reopenedQuietly = false;
    };
    InboxSeen inbox_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> deviceLog_;
};

}  // namespace citydrive
