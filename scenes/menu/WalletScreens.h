#pragma once

namespace citydrive::scenes {

struct MainMenuParts;

// The wallet screens of the main menu, wired to the account controller.
// Object names, which tests and the autopilot click and read:
//
// in the main menu "MainMenuPanel": "CashOutButton" (the controller's
//   OnCashOutClicked), "TransactionHistoryButton" (for a logged-in player)
// in "WalletScreens":
// below-minimum panel "WithdrawPopUpPanel" (WithdrawPopUp): bar
//   "WithdrawProgressBar", labels "WithdrawProgressText",
//   "WithdrawTotalText"; button "WithdrawPopUpCloseButton"
// cash-out panel "CashOutPanel" (WithdrawCurrency): buttons
//   "CurrencyButton0".."CurrencyButton2" (each choosing its position in the
//   backend's list), icon "CurrencyIcon", labels "CashOutCoinsText",
//   "CashOutDollarText", "CashOutCurrencyText", "CashOutMarketText",
//   "CashOutAmountText", "CashOutAddressText"; field "PayoutEmailField";
//   buttons "WithdrawButton", "CashOutCloseButton"
// transaction history "TransactionPopup" (TransactionPopUp): headings
//   "TransactionHeadingAmount" .. "TransactionHeadingStatus"; rows under
//   "TransactionRows", copies of "TransactionRowTemplate" whose first child
//   "TransactionRowCells" holds the fields "TransactionRowAmount",
//   "TransactionRowCurrency", "TransactionRowMarket", "TransactionRowAddress",
//   "TransactionRowStatus"; button "TransactionCloseButton"
void BuildWalletScreens(const MainMenuParts& parts);

}  // namespace citydrive::scenes
