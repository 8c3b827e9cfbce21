/*
 * Runs a withdrawal from the button press to the stored result. OnWithdrawButtonClicked copies the
 * open panel's inputs, checks them, signs the request and posts it; success zeroes the stored
 * coins, failure shows a toast and leaves them alone. The panel switches its button off before
 * calling in, so the checks that refuse, the failure path and the success path with a live account
 * each switch it on again through ReleaseWithdrawButton.
 */
#include <string>

#include "account/AccountCall.h"
#include "account/AuthenticatedRequest.h"
#include "account/FieldText.h"
#include "account/UserLoginHandler.h"
#include "backend/ServerCallbacksHandler.h"
#include "backend/SignedText.h"
#include "backend/SigningError.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/InputField.h"
#include "wallet/WithdrawCurrency.h"
#include "wallet/WithdrawPopUp.h"

namespace citydrive {

namespace {
// The toast text below repeats this number, so the two have to change together.
constexpr double kMinimumDollars = 0.01;
constexpr const char* kMinimumToast = "Minimum 0.01 USD required to withdraw";
// The tint of an e-mail input left empty.
constexpr Color kMissingInputTint{212.0f / 255.0f, 173.0f / 255.0f, 173.0f / 255.0f, 1.0f};
}  // namespace

std::string UserLoginHandler::IWithdrawPayment::ToString() const { return ToJson(*this).dump(4); }

void UserLoginHandler::OnCashOutClicked() {
    // Exactly 50,000 coins already raise the cash-out event; 49,999 raise the other one.
    if (Prefs::GetInt(PreferenceKeys::kNumCoins) < WithdrawPopUp::kMinimumCoins) {
        WithdrawPanelOpenEvent.Invoke();
    } else {
        CashoutPanelOpenEvent.Invoke();
    }
}

void UserLoginHandler::OnWithdrawButtonClicked() {
    // Read once, so that the minimum check, the signed text and the posted body all use the same
    // balance.
    const std::int32_t coins = Prefs::GetInt(PreferenceKeys::kNumCoins);
    WithdrawCurrency* panel = WithdrawCurrency::Instance();
    if (panel == nullptr) {
        Log().warn("withdraw: no cash-out panel is open");
        return;
    }
    cashOutBtn = panel->cashOutbtn;
    const std::string dollars = TextOf(panel->dollarText);
    emailAddressText = panel->emailText;
    userChoiceForWithdraw = TextOf(panel->walletAdress);

    InputField* email = emailAddressText.get();
    if (email == nullptr || email->text.empty()) {
        if (email != nullptr) {
            email->backgroundColor = kMissingInputTint;
        }
        toaster.ToastMessage("Email Required");
        ReleaseWithdrawButton();
        return;
    }
    if (dollars.empty()) {
        toaster.ToastMessage(kMinimumToast);
        ReleaseWithdrawButton();
        return;
    }
    loadingEvent.Invoke();
    const std::string symbol = Prefs::GetString(PreferenceKeys::kSymbol);
    // 40,000 coins at 0.0000002 dollars each make 0.008 and are refused; 60,000 make 0.012 and
    // pass. The loading state is already on here, so this exit has to undo it, unlike the two
    // above.
    if (coins * WithdrawCurrency::kDollarsPerCoin < kMinimumDollars) {
        loadingEventUndo.Invoke();
        toaster.ToastMessage(kMinimumToast);
        ReleaseWithdrawButton();
        return;
    }

    IWithdrawPayment body;
    try {
        // The body below is filled from these same five values; changing one side alone would make
        // the posted fields differ from the signed text.
        const SignedText signedText = SignedText::Withdrawal(
            email->text, coins, symbol, userChoiceForWithdraw, GameConfig::gameID);
        body.signature = signedText.Signature();
        body.timestamp = signedText.Timestamp();
        body.message = signedText.Text();
    } catch (const SigningError& e) {
        // A signing error takes the same path as a failed request, with status 0 because nothing
        // was sent.
        failedOnWithdraw(HttpError{e.what(), 0, "", {}});
        return;
    }
    Log().info("{}", body.message);
    body.address = email->text;
    body.amountInORB = coins;
    body.symbol = symbol;
    body.market = userChoiceForWithdraw;
    body.gameId = GameConfig::gameID;

    currentRequest = AuthenticatedRequest("POST", basePath + "user/withdraw", body);
    AccountCall<IWithdrawPayment>(
        *this, currentRequest, "withdraw answer",
        [](UserLoginHandler* account, IWithdrawPayment& /*answer*/) {
            HttpClient::Shared().ClearDefaultParams();
            // The backend has answered even if the account object is gone by now, so the stored
            // balance still has to be cleared; the toast, events and button need the object and
            // are left out.
            if (account == nullptr) {
                StoreWithdrawal();
                return;
            }
            account->OnWithDrawSuccessInvoked();
            account->WithdrawSuccessEvent.Invoke();
            account->loadingEventUndo.Invoke();
            account->ReleaseWithdrawButton();
        },
        [](UserLoginHandler& account, const HttpError& err) { account.failedOnWithdraw(err); });
}

// Needs no instance, since the success callback also runs it after the account is gone.
void UserLoginHandler::StoreWithdrawal() {
    Prefs::SetInt(PreferenceKeys::kNumCoins, 0);
    Prefs::SetInt(PreferenceKeys::kServer, 0);
    ServerCallbacksHandler::lastScore = 0;
    Prefs::SetString(PreferenceKeys::kType, "withdraw_cash");
}

void UserLoginHandler::OnWithDrawSuccessInvoked() {
    toaster.ToastMessage("Withdraw Successfull!");
    StoreWithdrawal();
    PostScoresLevels();
}

void UserLoginHandler::failedOnWithdraw(const HttpError& err) {
    loadingEventUndo.Invoke();
    toaster.ToastMessage("Withdraw failed!");
    Log().warn("withdraw failed: {}", err.message);
    ReleaseWithdrawButton();
}

void UserLoginHandler::ReleaseWithdrawButton() {
    // The button may have gone with its panel by the time an answer arrives; then there is nothing
    // to release.
    if (Button* button = cashOutBtn.get()) {
        button->interactable = true;
    }
}

void UserLoginHandler::ClearAllIWithdrawFields() {
    SetFieldText(emailAddressText, "");
    SetText(amountText, "");
    SetText(adressText, "");
    userChoiceForWithdraw.clear();
}

void UserLoginHandler::CloseCashOutPanel() {}

}  // namespace citydrive
