#pragma once

namespace citydrive::scenes {

struct MainMenuParts;

// The wallet screens of the main menu, wired to the account controller.
// Object names, which tests and the autopilot click and read:
//
// "CashOutButton" (the controller's OnCashOutClicked), in "WalletScreens"
// below-minimum panel "WithdrawPopUpPanel" (WithdrawPopUp): bar
//   "WithdrawProgressBar", labels "WithdrawProgressText",
//   "WithdrawTotalText"; button "WithdrawPopUpCloseButton"
// cash-out panel "CashOutPanel" (WithdrawCurrency): buttons
//   "CurrencyButton0".."CurrencyButton2" (each choosing its position in the
//   backend's list), icon "CurrencyIcon", labels "CashOutCoinsText",
//   "CashOutDollarText", "CashOutCurrencyText", "CashOutMarketText",
//   "CashOutAmountText", "CashOutAddressText"; field "PayoutEmailField";
//   buttons "WithdrawButton", "CashOutCloseButton"
void BuildWalletScreens(const MainMenuParts& parts);

}  // namespace citydrive::scenes
