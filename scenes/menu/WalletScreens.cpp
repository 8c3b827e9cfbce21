/*
 * Builds the cash-out screens and the transaction history, and wires them to the account
 * controller. The cash-out button only calls the controller; the below-minimum and cash-out panels
 * wait, hidden, for the controller's events to show them. The cash-out panel is shared by two
 * owners: WithdrawCurrency has the currency texts, the e-mail field and the withdraw button, while
 * the controller has the amount and address texts and clears them. A successful withdrawal comes
 * back as an event that clears the fields and hides the panel.
 */
#include "scenes/menu/WalletScreens.h"

#include <fmt/format.h>

#include <string>

#include "account/UserLoginHandler.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/ui/Bind.h"
#include "platform/ui/Guarded.h"
#include "scenes/MainMenuScene.h"
#include "scenes/SceneKit.h"
#include "social/TransactionPopUp.h"
#include "wallet/WithdrawCurrency.h"
#include "wallet/WithdrawPopUp.h"

namespace citydrive::scenes {

namespace {
// Buttons of the cash-out panel, one for each currency the backend offers
// at most; the backend's order decides which currency each one chooses.
constexpr int kCurrencyButtons = 3;

// Shown by the controller's WithdrawPanelOpenEvent. The bar and the two labels start without
// content and are filled through WithdrawPopUp.
void BuildBelowMinimumPanel(GameObject& root, UserLoginHandler& account) {
    GameObject& panel = Panel("WithdrawPopUpPanel", &root, false);
    auto& popUp = panel.AddComponent<WithdrawPopUp>();
    popUp.amountFilledBar = Picture("WithdrawProgressBar", &panel, "progress_bar").handle<Image>();
    popUp.filledBarText = Label("WithdrawProgressText", &panel).handle<Text>();
    popUp.totalAmountText = Label("WithdrawTotalText", &panel).handle<Text>();
    // The figure is part of this fixed text and is not read from the account, so a change of the
    // minimum has to be made here as well.
    Label("WithdrawPopUpMessage", &panel, "Minimum 50000 points required to withdraw");
    Popup(panel, "Cash out", "WithdrawPopUpCloseButton");
    const Handle<GameObject> shown = panel.handle();
    account.WithdrawPanelOpenEvent.AddListener([shown] { SetActive(shown, true); });
}

void BuildCashOutPanel(GameObject& root, UserLoginHandler& account) {
    GameObject& panel = Panel("CashOutPanel", &root, false);
    auto& cashOut = panel.AddComponent<WithdrawCurrency>();
    cashOut.coinsSprite = {"coin_btc", "coin_eth", "coin_bnb"};
    cashOut.currencyIcon = Picture("CurrencyIcon", &panel).handle<Image>();
    // One handle serves the currency buttons and the withdraw button, so none of them touches the
    // component after it is destroyed.
    const Handle<WithdrawCurrency> target = cashOut.handle<WithdrawCurrency>();
    for (int i = 0; i < kCurrencyButtons; ++i) {
        // `i` is captured by value and passed on as the position: "CurrencyButton2" calls
        // OnSelectedCurrencyClicked(2), whatever currency is third at that time.
        MakeButton(fmt::format("CurrencyButton{}", i), &panel, [target, i] {
            if (WithdrawCurrency* live = target.get()) {
                live->OnSelectedCurrencyClicked(i);
            }
        });
    }
    cashOut.yourAmount = Label("CashOutCoinsText", &panel).handle<Text>();
    cashOut.dollarText = Label("CashOutDollarText", &panel).handle<Text>();
    cashOut.currencyText = Label("CashOutCurrencyText", &panel).handle<Text>();
    cashOut.walletAdress = Label("CashOutMarketText", &panel).handle<Text>();
    cashOut.emailText = Field("PayoutEmailField", &panel).handle<InputField>();
    // The captions are objects of their own: the two texts beside them are
    // emptied at every close and withdrawal.
    Label("CashOutAmountCaption", &panel, "Your whole balance is withdrawn");
    Label("CashOutAddressCaption", &panel, "Payout e-mail at the market");
    // These two belong to the controller and not to WithdrawCurrency, because it is the controller
    // that clears them.
    account.amountText = Label("CashOutAmountText", &panel).handle<Text>();
    account.adressText = Label("CashOutAddressText", &panel).handle<Text>();

    Button& withdraw = MakeButton("WithdrawButton", &panel);
    cashOut.cashOutbtn = withdraw.handle<Button>();
    const Handle<Button> withdrawHandle = withdraw.handle<Button>();
    // The operation takes the button by reference, so both handles have to resolve before the
    // call. If either object is gone, the click does nothing.
    withdraw.onClick.AddListener([target, withdrawHandle] {
        WithdrawCurrency* live = target.get();
        Button* button = withdrawHandle.get();
        if (live != nullptr && button != nullptr) {
            live->OnWithDrawButtonClicked(*button);
        }
    });

    // Closing adds two steps to the close button, clearing the fields and then telling the
    // controller that the panel closes. The panel therefore opens next time without the old
    // entries.
    Popup(panel, "Cash out", "CashOutCloseButton", [&account](Button& close) {
        Bind(close, account, &UserLoginHandler::ClearAllIWithdrawFields);
        Bind(close, account, &UserLoginHandler::CloseCashOutPanel);
    });
    const Handle<GameObject> shown = panel.handle();

    account.CashoutPanelOpenEvent.AddListener([shown] { SetActive(shown, true); });
    // A withdrawal done closes the panel: the balance it showed is gone.
    Bind(account.WithdrawSuccessEvent, account, &UserLoginHandler::ClearAllIWithdrawFields);
    // Hides the panel directly, since no click on the close button takes place here. The clearing
    // bound just above is needed for the same reason.
    account.WithdrawSuccessEvent.AddListener([shown] { SetActive(shown, false); });
}

void BuildTransactionPopup(GameObject& root, GameObject& menuPanel, UserLoginHandler& account) {
    GameObject& popup = Panel("TransactionPopup", &root, false);
    auto& history = popup.AddComponent<TransactionPopUp>();
    // The headings go into contentArray in this order, Amount at 0 to Status at 4. The row's cells
    // below repeat the order, so a column has the same position in both; change the two lists
    // together.
    for (const char* heading : {"Amount", "Currency", "Market", "Address", "Status"}) {
        history.contentArray.push_back(
            Label(std::string("TransactionHeading") + heading, &popup, heading).handle<Text>());
    }
    GameObject& container = Panel("TransactionRows", &popup);
    // Hidden and kept outside the container, so it is not one of the rows. The cells panel must
    // stay its first child.
    GameObject& row = Panel("TransactionRowTemplate", &popup, false);
    GameObject& cells = Panel("TransactionRowCells", &row);
    for (const char* cell : {"Amount", "Currency", "Market", "Address", "Status"}) {
        // The cells are input fields made read-only, so the history can be shown in them but not
        // edited.
        Field(std::string("TransactionRow") + cell, &cells).interactable = false;
    }
    history.templateRect = row.handle();
    history.containerRect = container.handle();
    Popup(popup, "History", "TransactionCloseButton");
    OpensPopup(MakeButton("TransactionHistoryButton", &menuPanel), account, popup);
}
}  // namespace

void BuildWalletScreens(const MainMenuParts& parts) {
    UserLoginHandler& account = *parts.account;
    // Looks up the main panel by name and uses the canvas if there is none. Both pointers in
    // `parts` must be set, as they are dereferenced unchecked.
    Transform* found = parts.canvas->transform().Find("MainMenuPanel");
    GameObject& menuPanel = found != nullptr ? found->gameObject() : *parts.canvas;
    Bind(MakeButton("CashOutButton", &menuPanel), account, &UserLoginHandler::OnCashOutClicked);

    // This root stays active and each screen below it is hidden on its own. Setting one screen
    // active would show nothing under an inactive root.
    GameObject& root = Panel("WalletScreens", parts.canvas);
    BuildBelowMinimumPanel(root, account);
    BuildCashOutPanel(root, account);
    BuildTransactionPopup(root, menuPanel, account);
}

}  // namespace citydrive::scenes
