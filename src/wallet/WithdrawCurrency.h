#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/SceneInstance.h"
#include "platform/http/JsonRecord.h"
#include "platform/ui/ScreenPanel.h"

namespace citydrive {

class Button;
class Image;
class InputField;
class Text;

// The cash-out panel: fetches the currencies the backend pays out in, keeps
// the selection (also in the preference store) and shows what the coin
// balance is worth in dollars and in the selected currency. The withdrawal
// itself belongs to the account controller; its withdraw button hands over
// to it.
class WithdrawCurrency : public ScreenPanel {
  public:
    // The value of one coin in US dollars.
    static constexpr double kDollarsPerCoin = 0.0000002;

    struct Currency {
        std::string _id;
        bool is_active = false;
        std::string name;
        std::string symbol;
        std::int32_t decimal = 0;
        double denominator = 0;
        std::string image_url;
        std::int32_t __v = 0;  // NOLINT(bugprone-reserved-identifier): the backend's key
        double rate = 0;
        CITYDRIVE_RECORD(Currency, _id, is_active, name, symbol, decimal, denominator, image_url,
                         __v, rate)
    };

    struct RootClass {
        std::int32_t code = 0;
        std::string message;
        std::vector<Currency> currencies;
        std::int32_t totalCount = 0;
        CITYDRIVE_RECORD(RootClass, code, message, currencies, totalCount)
    };

    // ---- Set by the scene ----------------------------------------------
    Handle<Image> currencyIcon;
    std::vector<std::string> coinsSprite;  // BTC, ETH, BNB
    Handle<Text> dollarText;
    Handle<Text> currencyText;
    Handle<Text> walletAdress;
    Handle<Text> yourAmount;
    Handle<InputField> emailText;
    Handle<Button> cashOutbtn;

    // ---- Set by the code -------------------------------------------------
    std::string BTC_image;
    std::string ETH_image;
    std::string BNB_image;
    std::map<std::string, std::string> currencyIcons;
    std::string basePath;
    std::int32_t gameid = 0;
    std::vector<Currency> allSupportedCurrencies;
    double currencyRate = 0;
    double denominatorForCurrency = 0;
    std::string selectedSymbol;

    // The panel, found among the active ones on first use; nullptr when
    // there is none.
    static WithdrawCurrency* Instance() { return _instance.Find(); }
    inline static SceneInstance<WithdrawCurrency> _instance;

    void Awake() override;
    void OnEnable() override;

    void SetWallet(const std::string& wallet);
    void initializeCurrencisFromServer();
    void onSelectCurrency(const Currency& selectedCurrency);
    void OnSelectedCurrencyClicked(std::int32_t currencyNo);
    void updateHeaderScores();
    void OnWithDrawButtonClicked(Button& button);
    void SetCoin();

  private:
    void FillCurrencyIcons();

    // Whether the selection last shown had a rate: the withdraw button is
    // turned off and on again only where that changes.
    bool withdrawPriced_ = true;
};

}  // namespace citydrive
