#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "account/AccountErrorTable.h"
#include "backend/PostLevelScores.h"
#include "core/ToasterUI.h"
#include "platform/engine/Component.h"
#include "platform/engine/EventHook.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneInstance.h"
#include "platform/http/DateTime.h"
#include "platform/http/HttpError.h"
#include "platform/http/JsonRecord.h"
#include "platform/http/RequestOptions.h"

namespace citydrive {

class Button;
class GameObject;
class InputField;
class Text;

// The account controller of the menu scene: the account screens, the toast
// and alert every screen reports through, and most of the backend calls.
// Other components reach it through Instance.
class UserLoginHandler : public Component {
  public:
    // ---- Scores: records -------------------------------------------------
    // The body of POST "user/scores": the same record the score reporter sends.
    using PostLevelScores = ::citydrive::PostLevelScores;
    // The answer of GET "user/scores?gameId=": the player's total in score.
    struct GetTotalScores {
        std::int32_t code = 0;
        std::string message;
        std::int32_t score = 0;
        CITYDRIVE_RECORD(GetTotalScores, code, message, score)
    };

    // ---- Toast and alert ------------------------------------------------
    // The controller last enabled; empty once it is destroyed.
    inline static SceneInstance<UserLoginHandler> Instance;
    static bool rootDeviceFounded;

    void DeactiveToaster();
    void DeactiveAlert();
    void PopUpPanel(GameObject* panel);

    // ---- Account: records ----------------------------------------------
    struct RegisterUserForm {
        std::string email;
        std::string password;
        std::string referred_by;
        std::int32_t code = 0;
        std::string description;
        std::string token;
        std::string message;
        std::string referralCode;
        CITYDRIVE_RECORD(RegisterUserForm, email, password, referred_by, code, description, token,
                         message, referralCode)
    };

    struct LoginUser {
        std::string email;
        std::string loginType;
        std::string password;
        std::string userToken;
        std::int32_t code = 0;
        std::string description;
        std::string token;
        std::string message;
        std::string referral_id;
        CITYDRIVE_RECORD(LoginUser, email, loginType, password, userToken, code, description, token,
                         message, referral_id)
    };

    struct ForgetPassword {
        std::string email;
        std::string description;
        CITYDRIVE_RECORD(ForgetPassword, email, description)
    };

    // ---- Account: fields, set by the scene unless noted ----------------
    RequestOptions currentRequest;  // set by the code
    std::string basePath;           // set by the code, from GameConfig::baseUrl
    std::string apiErrorResponse;   // set by the code
    std::vector<Handle<InputField>> inputFields;
    Handle<InputField> passInputField;
    EventHook<> OldUser;
    EventHook<> LoggedInEvent;
    EventHook<> LoggedOutEvent;
    EventHook<> SignedUpEvent;
    EventHook<> PassStandardView;
    EventHook<> PassEncryptView;
    EventHook<> WithdrawSuccessEvent;
    EventHook<> WithdrawPanelOpenEvent;
    EventHook<> CashoutPanelOpenEvent;
    Handle<InputField> registerEmailInputField;
    Handle<InputField> registerPasswordInputField;
    Handle<InputField> registerRetryPasswordInputField;
    Handle<InputField> registerRefferalCodeInputField;
    std::int32_t InviteEntries = 0;
    std::int32_t HistoryEntries = 0;
    Handle<InputField> loginEmailInputField;
    Handle<InputField> loginPasswordInputField;
    Handle<GameObject> continueLoginScreen;
    Handle<InputField> forgetPasswordEmailField;
    std::int32_t transactionEntries = 0;
    Handle<InputField> emailAddressText;
    Handle<Text> amountText;
    Handle<Text> adressText;
    std::string userChoiceForWithdraw;
    EventHook<> loadingEvent;
    EventHook<> loadingEventUndo;
    Handle<Button> cashOutBtn;
    std::int32_t recentEventEntries = 0;
    std::int32_t eventEntries = 0;
    std::string EventName;
    std::int32_t leaderboardEntries = 0;
    bool isPassView = true;
    ToasterUI toaster;
    EventHook<> SounOnEvent;
    EventHook<> SounOffEvent;

    UserLoginHandler();

    void OnEnable() override;

    // ---- Account: e-mail flows -----------------------------------------
    void RegisterAccountClicked();
    void LoginWithUs();
    void ForgetPasswordClicked();
    void LogOutClicked();
    void ChangeTextViewType();
    void LoginClicked();
    void CheckForLoginAlready();
    void ContinueWithEmail();
    void SignupRegisteration();
    void LoginWithEmailClicked();
    void ClearAllRegisterFormFields();
    void ClearAllLoginFields();
    void ClearAllForgetPasswordFields();

    // ---- Account: Google sign-in ---------------------------------------
    void LoginWithGoogleClicked();
    void ContinueWithGoogle();

    // ---- Account: sound and links --------------------------------------
    void SoundToggle();
    void ViewMorePP(const std::string& url);
    void OpenCryptoAppStore(const std::string& url);

    // ---- Scores: the total read back into "num_coins", and posts of the
    // pending score ------------------------------------------------------
    void GetUpdatedScore();
    void PostScoresLevels();
    void PostScoreToServer(int score, const std::string& type);
    void failedOnPostingScores(const HttpError& err);
    std::string GetHMACBase64Text(const std::string& text);

    // ---- Wallet: the withdrawal of the whole balance -------------------
    // The body of POST "user/withdraw".
    struct IWithdrawPayment {
        std::string address;
        std::int32_t amountInORB = 0;
        std::string symbol;
        std::string market;
        std::string signature;
        std::int64_t timestamp = 0;
        std::int32_t gameId = 0;
        std::string message;
        CITYDRIVE_RECORD(IWithdrawPayment, address, amountInORB, symbol, market, signature,
                         timestamp, gameId, message)
        // Indented JSON.
        std::string ToString() const;
    };

    void OnCashOutClicked();
    void OnWithdrawButtonClicked();
    void OnWithDrawSuccessInvoked();
    void failedOnWithdraw(const HttpError& err);
    void ClearAllIWithdrawFields();
    void CloseCashOutPanel();

    // ---- Wallet: the transaction history (social/TransactionPopUp) ------
    // The texts of the popup enabled last; none while it never opened.
    static std::vector<Handle<Text>> GetTransactionsTextFields();

    // ---- Leaderboard and events: records and calls ----------------------
    struct User {
        double score = 0;
        std::string email;
        CITYDRIVE_RECORD(User, score, email)
    };
    struct Root {
        std::int32_t code = 0;
        std::string message;
        std::vector<User> users;
        CITYDRIVE_RECORD(Root, code, message, users)
    };
    // Only the number of winners is read.
    struct WinnerList {
        Unread<std::int32_t> score;
        Unread<std::string> email;
        Unread<float> usdAmount;
        CITYDRIVE_RECORD(WinnerList, score, email, usdAmount)
    };
    struct EventRoot {
        std::int32_t code = 0;
        std::string message;
        std::string eventName;
        std::vector<WinnerList> winners;
        CITYDRIVE_RECORD(EventRoot, code, message, eventName, winners)
    };
    struct RecentEvent {
        std::int32_t id = 0;
        std::string name;
        Unread<std::string> description;
        Unread<std::string> startDate;
        Unread<std::string> endDate;
        Unread<bool> isActive;
        Unread<std::string> status;
        Unread<std::int32_t> totalWinners;
        DateTime startTimeInUTC;
        DateTime endTimeInUTC;
        DateTime createdAt;
        DateTime updatedAt;
        CITYDRIVE_RECORD(RecentEvent, id, name, description, startDate, endDate, isActive, status,
                         totalWinners, startTimeInUTC, endTimeInUTC, createdAt, updatedAt)
    };
    struct RecentEventRoot {
        std::int32_t code = 0;
        std::string message;
        std::vector<RecentEvent> eventList;
        CITYDRIVE_RECORD(RecentEventRoot, code, message, eventList)
    };

    void GetLiveEvent();
    void GetLeaderboard();
    // `answered`, when given, runs once the recent events are answered or failed.
    void GetRecentEvent(const std::function<void()>& answered = {});
    // The piece after the 13th double quote of `data`, up to the next one.
    static std::string ExtractEventNameFromRawData(const std::string& data);

    // ---- Referrals: records and calls -----------------------------------
    struct Invite {
        std::string _id;
        std::string email;
        std::string referral_id;
        CITYDRIVE_RECORD(Invite, _id, email, referral_id)
    };
    struct RootRefInvite {
        std::int32_t code = 0;
        std::string message;
        std::vector<Invite> invites;
        std::int32_t totalCount = 0;
        CITYDRIVE_RECORD(RootRefInvite, code, message, invites, totalCount)
    };
    struct RefData {
        std::int32_t amount = 0;
        std::string type;
        std::string description;
        std::string email;
        CITYDRIVE_RECORD(RefData, amount, type, description, email)
    };
    struct RootRefHistory {
        std::int32_t code = 0;
        std::string message;
        std::vector<RefData> data;
        std::int32_t count = 0;
        CITYDRIVE_RECORD(RootRefHistory, code, message, data, count)
    };

    void GetReferralInvites();
    void GetReferralHistory();

    // ---- Tables: each list's row template and container, read from its
    // popup by the table builder; empty while the popup never opened -----
    static Handle<GameObject> GetLeaderboardTemplateRect();
    static Handle<GameObject> GetLeaderboardContainerRect();
    static Handle<GameObject> GetHistoryTemplateRect();
    static Handle<GameObject> GetHistoryContainerRect();
    static Handle<GameObject> GetTransHistoryTemplateRect();
    static Handle<GameObject> GetTransHistoryContainerRect();

  private:
    // ---- Account: helpers ----------------------------------------------
    // Continuations hold the controller weakly: when a scene load destroyed
    // it, the store and flag work still happens and the screen work is
    // skipped.
    // The account calls: POST of a record, no login header, kept in
    // currentRequest.
    template <class T>
    const RequestOptions& PrepareAccountPost(std::string uri, const T& body) {
        currentRequest = RequestOptions{};
        currentRequest.uri = std::move(uri);
        currentRequest.method = "POST";
        currentRequest.SetBody(body);
        currentRequest.ignoreHttpErrors = false;
        currentRequest.useHttpContinue = true;
        return currentRequest;
    }
    // The typed (or filled-in) login fields; false, after a toast, when a field
    // is empty and nothing was sent.
    bool SendTypedLogin(bool showLoginOnFailure);
    // showLoginOnFailure: a failure opens the e-mail login screen. That is
    // the automatic login of the remembered account, which a busy backend or
    // a failed connection does not end: it is sent again after a pause.
    void SendLogin(const LoginUser& body, bool classifyErrors, bool showLoginOnFailure);
    // The automatic login again, unless a login has happened meanwhile.
    void RetryRememberedLogin();
    // Pauses of game time between automatic logins: 2 s, doubling up to this.
    static constexpr double kFirstLoginRetryPause = 2.0;
    static constexpr double kMaxLoginRetryPause = 60.0;
    int loginRetries_ = 0;
    // "signin", "guest" and "loggedIn" to 1; "registerwithus" as given.
    static void StoreLoginFlags(int registerWithUs);
    // `email` is the account the login was sent for.
    static void LoginSucceeded(const Handle<UserLoginHandler>& self, const std::string& email,
                               const LoginUser& answer);
    // Stores the login token, the account it signs in and the player's
    // referral code of an answer.
    static void StoreLoginAnswer(const std::string& email, const std::string& token,
                                 const std::string& referralCode);
    // Applies a row of an error table: apiErrorResponse, toast and "error".
    static void ApplyErrorRow(UserLoginHandler* me, const AccountErrorTable::Row& row);
    void SetPasswordFieldsType(bool masked, bool includePassInputField);

    // ---- Scores: helpers -------------------------------------------------
    // The body of the last PostScoresLevels, repeated as it is by the
    // bounded retries so the backend can tell a repeat.
    void SendScoresLevels();
    // The total refresh put off until the score posts on their way are answered.
    void RefreshAfterScorePosts();
    Json scoreBody_;
    std::string scoreSignature_;
    bool scoreBodyKept_ = false;
    int scoreRetries_ = 0;

    // ---- Wallet: helpers -------------------------------------------------
    // The cash-out panel disabled its withdraw button when pressed; every
    // outcome gives it back, so that the player can try again.
    void ReleaseWithdrawButton();
    // The store side of a successful withdrawal: the balance went out whole.
    static void StoreWithdrawal();
};

}  // namespace citydrive
