/*
 * Takes the journey through the wallet: the panel for a balance below the minimum, a withdrawal,
 * and the transaction history. The steps click a button, wait for its panel and report the texts
 * they find there. The withdrawal is judged by the toast, and the history by the rows added since
 * just before its popup was opened.
 */
#include <fmt/format.h>

#include <string>

#include "GameRunner.h"
#include "PlayerJourney.h"
#include "Transcript.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScreenDriver.h"

namespace citydrive {

namespace {
// Compared letter for letter with the toast, so the spelling has to stay as the game shows it; a
// mismatch would leave Withdraw waiting until its time runs out.
constexpr const char* kSuccessToast = "Withdraw Successfull!";
constexpr const char* kFailureToast = "Withdraw failed!";

bool IsShown(std::string_view name) { return ScreenDriver::IsShown(name); }
std::string Shown(std::string_view name) { return ScreenDriver::TextOf(name); }

// The five texts of a transaction row: the fields of its first child.
PlayerJourney::HistoryRow RowTexts(GameObject& row) {
    PlayerJourney::HistoryRow texts;
    if (row.transform().childCount() == 0) {
        return texts;
    }
    Transform& cells = row.transform().GetChild(0);
    for (int i = 0; i < cells.childCount(); ++i) {
        const InputField* field = cells.GetChild(i).gameObject().GetComponent<InputField>();
        // A cell without an input field still adds a blank, so the later texts keep their
        // positions.
        texts.push_back(field != nullptr ? field->text : "");
    }
    return texts;
}
}  // namespace

bool PlayerJourney::ShowBelowMinimum() {
    if (!Click("CashOutButton")) {
        return false;
    }
    // Waiting for either panel ends the wait at once when the other one opens. The check after it
    // decides, so the result of the wait is not needed.
    runner_.RunUntil([] { return IsShown("WithdrawPopUpPanel") || IsShown("CashOutPanel"); }, 10);
    if (!IsShown("WithdrawPopUpPanel")) {
        return Fail("the cash-out button did not open the below-minimum panel");
    }
    transcript_.Line(fmt::format("cash-out: below the minimum; progress \"{}\", points \"{}\"",
                                 Shown("WithdrawProgressText"), Shown("WithdrawTotalText")));
    return Click("WithdrawPopUpCloseButton");
}

bool PlayerJourney::Withdraw(int currency, const std::string& payoutEmail) {
    if (!Click("CashOutButton")) {
        return false;
    }
    if (!WaitShown("CashOutPanel", 10)) {
        return Fail("the cash-out button did not open the cash-out panel");
    }
    WaitForBackend();
    transcript_.Line(
        fmt::format("cash-out panel: {} points, {} dollars, {} in the first currency, market {}",
                    Shown("CashOutCoinsText"), Shown("CashOutDollarText"),
                    Shown("CashOutCurrencyText"), Shown("CashOutMarketText")));
    if (!Click(fmt::format("CurrencyButton{}", currency))) {
        return false;
    }
    transcript_.Line(fmt::format("currency {} chosen: {} dollars are {}", currency,
                                 Shown("CashOutDollarText"), Shown("CashOutCurrencyText")));
    if (!Type("PayoutEmailField", payoutEmail) || !Click("WithdrawButton")) {
        return false;
    }
    // Either toast ends the wait, so a refusal is reported at once rather than after the time
    // limit.
    const auto answered = [] {
        const std::string toast = Shown("ToastText");
        return toast == kSuccessToast || toast == kFailureToast;
    };
    if (!runner_.RunUntil(answered, 60)) {
        return Fail("the withdrawal got no answer; the toast said \"" + Shown("ToastText") + "\"");
    }
    if (Shown("ToastText") != kSuccessToast) {
        return Fail("the withdrawal failed");
    }
    // The follow-up post of the withdrawal and the balance it brings back.
    if (!runner_.screens().Settle()) {
        return Fail(runner_.screens().failure());
    }
    transcript_.Line(
        fmt::format("after the withdrawal the menu's cash shows {}", Shown("MenuCashText")));
    return true;
}

bool PlayerJourney::ShowTransactions(std::vector<HistoryRow>& rows) {
    rows.clear();
    // Found while the popup is closed, to count the rows of earlier openings.
    GameObject* canvas = GameObject::Find("MenuCanvas");
    Transform* container =
        canvas != nullptr
            ? canvas->transform().Find("WalletScreens/TransactionPopup/TransactionRows")
            : nullptr;
    // Rows are told apart by count alone: with 4 children before and 7 after, children 4 to 6 are
    // this opening's and are printed as rows 0 to 2. Without a container both counts are 0 and no
    // row is read.
    const int before = container != nullptr ? container->childCount() : 0;
    if (!Click("TransactionHistoryButton")) {
        return false;
    }
    if (!WaitShown("TransactionPopup", 10)) {
        return Fail("the transaction history did not open");
    }
    WaitForBackend();
    runner_.engine().RunFrame();
    const int after = container != nullptr ? container->childCount() : 0;
    // Earlier openings' rows stay beneath; this opening's are the last ones.
    for (int i = before; i < after; ++i) {
        rows.push_back(RowTexts(container->GetChild(i).gameObject()));
        const HistoryRow& row = rows.back();
        transcript_.Line(fmt::format("history row {}: {}", i - before, fmt::join(row, " | ")));
    }
    // An empty history still counts as success; the toast is quoted because it may say why there
    // is no row.
    if (rows.empty()) {
        transcript_.Line("history: no row; the toast said \"" + Shown("ToastText") + "\"");
    }
    return Click("TransactionCloseButton");
}

}  // namespace citydrive
