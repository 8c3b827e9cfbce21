/*
 * Builds list rows by copying a popup's hidden template under its container, filling the copy's
 * texts and then activating it. Every row method goes through Refetch for its cached template and
 * container and gives up with a warning when no copy can be made. Leaderboard and referral rows
 * are also tracked in one shared list, which DestroryAllTableEntries empties from the screen;
 * transaction rows stay out of it. Beside the rows, Update turns the stored coin count into the
 * cash text and raises the network alert, with isCalledDone holding back repeats.
 */
#include "social/DataTableCreater.h"

#include <fmt/format.h>

#include "account/UserLoginHandler.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Transform.h"
#include "platform/sdk/DeviceIntegrity.h"
#include "platform/sdk/Reachability.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/InputField.h"

namespace citydrive {

namespace {

// Every list steps its rows 55 units down from the container's top.
const RowList kLayout{-55};

// A list's template and container, fetched again once the cached template
// is gone. True when they were fetched.
using Getter = Handle<GameObject> (*)();
// The template alone decides whether to fetch, and both handles are then replaced together so that
// they come from the same popup. When there is no popup both become empty, the result is still
// true, and CopyRow gives the caller null.
bool Refetch(Handle<GameObject>& rowTemplate, Handle<GameObject>& container, Getter fetchTemplate,
             Getter fetchContainer) {
    if (rowTemplate) {
        return false;
    }
    rowTemplate = fetchTemplate();
    container = fetchContainer();
    return true;
}

// Child `index` of the row's first child, or nullptr when the template has none.
GameObject* Cell(GameObject& row, int index) {
    if (row.transform().childCount() == 0) {
        return nullptr;
    }
    Transform& first = row.transform().GetChild(0);
    if (index >= first.childCount()) {
        return nullptr;
    }
    return &first.GetChild(index).gameObject();
}

void SetCellText(GameObject& row, int index, const std::string& text) {
    // A missing cell or label is passed over, so a template with fewer cells still yields a row.
    if (GameObject* cell = Cell(row, index)) {
        if (Text* label = cell->GetComponent<Text>()) {
            label->text = text;
        }
    }
}

void SetCellField(GameObject& row, int index, const std::string& text) {
    if (GameObject* cell = Cell(row, index)) {
        if (InputField* field = cell->GetComponent<InputField>()) {
            // The text is written straight into the member, so the label is refreshed by hand
            // afterwards.
            field->text = text;
            field->ForceLabelUpdate();
        }
    }
}

void SetFirstText(GameObject& row, const std::string& text) {
    if (Text* label = RowList::FirstText(row)) {
        label->text = text;
    }
}

// Without an account controller there is no toaster to show it, and the message is dropped.
void Alert(const std::string& message) {
    if (UserLoginHandler* account = UserLoginHandler::Instance.get()) {
        account->toaster.InvokeAlertPanelWithMessage(message);
    }
}
}  // namespace

RowList& DataTableCreater::Entries() {
    if (!entries) {
        // kLayout is constant and tracks nothing, so the copy starts with the same spacing and no
        // rows.
        entries.emplace(kLayout);
    }
    return *entries;
}

void DataTableCreater::dataFillInTable(const std::string& amount, const std::string& currency,
                                       const std::string& market, const std::string& email,
                                       const std::string& status, int i) {
    Refetch(templateForTrans, containerForTrans, &UserLoginHandler::GetTransHistoryTemplateRect,
            &UserLoginHandler::GetTransHistoryContainerRect);
    // Rows stand at -55 - 55 × i: row 0 at -55, row 2 at -165. The index alone sets the place, so
    // a caller must count from 0 without gaps.
    GameObject* row = kLayout.CopyRow(templateForTrans, containerForTrans, i);
    if (row == nullptr) {
        Log().warn("transaction row {}: the popup has no template or container", i);
        return;
    }
    // The order here is the order of the template's cells, from the amount in cell 0 to the status
    // in cell 4.
    const std::string* texts[] = {&amount, &currency, &market, &email, &status};
    for (int cell = 0; cell < 5; ++cell) {
        SetCellField(*row, cell, *texts[cell]);
    }
    // Activated last, so that the row does not appear with the template's own texts.
    row->SetActive(true);
}

void DataTableCreater::LbEntriesInTable(const std::string& score, const std::string& email, int i) {
    if (Refetch(templateForLeaderboard, containerForLeaderboard,
                &UserLoginHandler::GetLeaderboardTemplateRect,
                &UserLoginHandler::GetLeaderboardContainerRect)) {
        Entries();
        // Rows built while this template lives keep the name current now.
        if (UserLoginHandler* account = UserLoginHandler::Instance.get()) {
            eventName = account->EventName;
        }
    }
    GameObject* row = kLayout.CopyRow(templateForLeaderboard, containerForLeaderboard, i);
    if (row == nullptr) {
        Log().warn("leaderboard row {}: the popup has no template or container", i);
        return;
    }
    // The template leaves its first cell to the score, as a ranking shows it.
    SetCellText(*row, 0, score);
    SetCellText(*row, 1, email);
    SetCellText(*row, 2, eventName);
    row->SetActive(true);
    // Tracking is what lets the popups remove this row before they ask for another list.
    Entries().Track(*row);
}

void DataTableCreater::InviteEntriesInTable(const std::string& email, int i) {
    ReferralRow(templateForInvites, containerForInvites, email + " has accepted your refferal", i);
}

void DataTableCreater::ReferralHistoryEntriesInTable(const std::string& email, std::int32_t amount,
                                                     int i) {
    ReferralRow(templateForReferralHistory, containerForReferralHistory,
                email + " gave you " + std::to_string(amount) + " ORB as reward", i);
}

void DataTableCreater::ReferralRow(Handle<GameObject>& rowTemplate, Handle<GameObject>& container,
                                   const std::string& text, int i) {
    // Invites and rewards fetch the same template and container but keep them in separate handles,
    // so each list notices by itself when its template is gone.
    if (Refetch(rowTemplate, container, &UserLoginHandler::GetHistoryTemplateRect,
                &UserLoginHandler::GetHistoryContainerRect)) {
        Entries();
    }
    GameObject* row = kLayout.CopyRow(rowTemplate, container, i);
    if (row == nullptr) {
        Log().warn("referral row {}: the popup has no template or container", i);
        return;
    }
    SetFirstText(*row, text);
    row->SetActive(true);
    Entries().Track(*row);
}

void DataTableCreater::DestroryAllTableEntries() {
    // No list exists until a tracked kind of row has been asked for; until then there is nothing
    // to destroy.
    if (entries) {
        entries->DestroyAll();
    }
}

// More than a query: finding a network also clears isCalledDone, which arms the alert for the next
// outage.
bool DataTableCreater::IsInternetConnection() {
    if (Reachability::Current() == NetworkReachability::NotReachable) {
        return false;
    }
    isCalledDone = false;
    return true;
}

void DataTableCreater::SetCalled() { CITYDRIVE_INVOKE(Called, 0.5); }

void DataTableCreater::Called() { isCalledDone = false; }

// The division is done in double, so the fraction survives: 999 gives "999", 1000 gives "1K" and
// 1234 gives "1.234K". Negative counts stay below the threshold and are written in full.
std::string DataTableCreater::CashText(std::int32_t n) {
    // fmt's shortest round-trip form of a double: whole values without
    // decimals, a point as separator whatever the host's locale.
    if (n > 999) {
        return fmt::format("{}K", static_cast<double>(n) / 1000.0);
    }
    return fmt::format("{}", static_cast<double>(n));
}

void DataTableCreater::Start() {
    if (DeviceIntegrity::IsDeviceRooted()) {
        Alert(kRootedDeviceAlert);
        // The flag is static and is set even when no account was there to show the alert.
        UserLoginHandler::rootDeviceFounded = true;
    }
}

void DataTableCreater::Update() {
    // The network check stands first so that it runs on every update and can reset the flag. In an
    // outage the first update alerts and skips the cash text; later ones find the flag set and go
    // on to refresh it.
    if (!IsInternetConnection() && !isCalledDone) {
        Alert(kNoInternetAlert);
        isCalledDone = true;
        return;
    }
    const std::int32_t n = Prefs::GetInt(PreferenceKeys::kNumCoins);
    stoshi = n;
    const std::string text = CashText(n);
    Stoshitxt = text;
    OrbixPointText = text;
    SetText(menuCashText, text);
    stoshi = 0;
}

}  // namespace citydrive
