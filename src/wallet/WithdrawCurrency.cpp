/*
 * Drives the cash-out panel from its opening to the press of the withdraw button. Enabling it
 * requests the currency list; the answer selects the first entry, and onSelectCurrency stores that
 * choice in fields and preferences before updateHeaderScores recomputes the amounts. The account
 * controller later reads the symbol from the preferences, and the wallet, dollar and e-mail texts
 * from the panel's own widgets.
 */
#include "wallet/WithdrawCurrency.h"

#include <cmath>
#include <string>

#include "account/AccountCall.h"
#include "account/UserLoginHandler.h"
#include "core/DeviceCulture.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/engine/Engine.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Image.h"

namespace citydrive {

void WithdrawCurrency::Awake() {
    basePath = GameConfig::baseUrlIWithdraw;
    gameid = GameConfig::gameID;
    allSupportedCurrencies.clear();
    FillCurrencyIcons();
}

void WithdrawCurrency::OnEnable() {
    SetText(yourAmount, std::to_string(Prefs::GetInt(PreferenceKeys::kNumCoins)));
    SetWallet("BINANCE");
    initializeCurrencisFromServer();
}

void WithdrawCurrency::FillCurrencyIcons() {
    // The map holds copies of the picture names, so it has to be filled again whenever the three
    // fields change.
    currencyIcons = {{"BTC", BTC_image}, {"ETH", ETH_image}, {"BNB", BNB_image}};
}

void WithdrawCurrency::SetWallet(const std::string& wallet) { SetText(walletAdress, wallet); }

void WithdrawCurrency::initializeCurrencisFromServer() {
    // The pictures are taken by position, so their order in the scene matters. With fewer than
    // three the map stays as it was and the list is still requested.
    if (coinsSprite.size() >= 3) {
        BTC_image = coinsSprite[0];
        ETH_image = coinsSprite[1];
        BNB_image = coinsSprite[2];
        FillCurrencyIcons();
    } else {
        Log().warn("cash-out panel: {} currency pictures set, 3 expected", coinsSprite.size());
    }

    RequestOptions request;
    request.uri = basePath + "gameId=" + std::to_string(gameid);
    request.method = "GET";
    request.ignoreHttpErrors = false;
    request.useHttpContinue = true;
    AccountCall<RootClass>(
        *this, request, "currency list failed", [](WithdrawCurrency& panel, RootClass& answer) {
            // The list is replaced before the selection, which logs it and receives a reference to
            // its first element; onSelectCurrency must therefore not change the list.
            panel.allSupportedCurrencies = answer.currencies;
            Log().info("currencies fetched: {}", panel.allSupportedCurrencies.size());
            if (!panel.allSupportedCurrencies.empty()) {
                panel.onSelectCurrency(panel.allSupportedCurrencies.front());
            }
        });
}

void WithdrawCurrency::onSelectCurrency(const Currency& selectedCurrency) {
    std::string symbols;
    for (const Currency& currency : allSupportedCurrencies) {
        symbols += (symbols.empty() ? "" : ", ") + currency.symbol;
    }
    Log().debug("currencies [{}], selected {}", symbols, selectedCurrency.symbol);

    const auto icon = currencyIcons.find(selectedCurrency.symbol);
    if (Image* image = currencyIcon.get(); image != nullptr && icon != currencyIcons.end()) {
        image->sprite = icon->second;
    }
    Prefs::SetString(PreferenceKeys::kSymbol, selectedCurrency.symbol);
    Prefs::SetString(PreferenceKeys::kRateForSelectedCurrency,
                     DeviceCulture::General(selectedCurrency.rate));
    Prefs::SetString(PreferenceKeys::kDenominatorForSelectedCurrency,
                     DeviceCulture::General(selectedCurrency.denominator));
    // updateHeaderScores reads the rate and the symbol from these fields, so they are set before
    // it is called.
    denominatorForCurrency = selectedCurrency.denominator;
    currencyRate = selectedCurrency.rate;
    selectedSymbol = selectedCurrency.symbol;
    updateHeaderScores();
}

void WithdrawCurrency::OnSelectedCurrencyClicked(std::int32_t currencyNo) {
    // With three currencies 0 to 2 are accepted; until a list has arrived it is empty and every
    // number is turned away.
    if (currencyNo < 0 || static_cast<std::size_t>(currencyNo) >= allSupportedCurrencies.size()) {
        Log().info("currency {} chosen, {} offered: nothing selected", currencyNo,
                   allSupportedCurrencies.size());
        return;
    }
    onSelectCurrency(allSupportedCurrencies[static_cast<std::size_t>(currencyNo)]);
}

void WithdrawCurrency::updateHeaderScores() {
    // 60,000 coins are 0.012 dollars; at a rate of 0.5 the division below gives 0.024 of the
    // currency.
    const double dollars = Prefs::GetInt(PreferenceKeys::kNumCoins) * kDollarsPerCoin;
    SetText(dollarText, DeviceCulture::Number(dollars, 6));
    // A rate of 0, a negative one or none at all gives no amount to show or
    // to withdraw: the division would show "inf" or "-nan".
    const bool priced = std::isfinite(currencyRate) && currencyRate > 0;
    SetText(currencyText, priced ? DeviceCulture::Number(dollars / currencyRate, 9)
                                 : "No rate for " + selectedSymbol);
    // Only a change touches the button: picking another priced currency during a withdrawal must
    // not switch on the button that the press has switched off.
    if (Button* withdraw = cashOutbtn.get(); withdraw != nullptr && priced != withdrawPriced_) {
        withdraw->interactable = priced;
    }
    withdrawPriced_ = priced;
}

void WithdrawCurrency::OnWithDrawButtonClicked(Button& button) {
    // Switched off before handing over, so a second press cannot start another withdrawal while
    // one is running. Without an account nothing else would switch it on again, so that is done
    // below.
    button.interactable = false;
    if (UserLoginHandler* account = UserLoginHandler::Instance.get()) {
        account->OnWithdrawButtonClicked();
        return;
    }
    Log().warn("withdraw pressed without an account controller");
    button.interactable = true;
}

void WithdrawCurrency::SetCoin() {}

}  // namespace citydrive
