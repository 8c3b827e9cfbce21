#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneInstance.h"
#include "platform/ui/RowList.h"
#include "platform/ui/Text.h"

namespace citydrive {

// The menu's table builder: rows of the transaction, leaderboard, invite and
// referral-reward lists copied from their popups' templates; the menu's cash
// text and the no-network alert every frame; the device-integrity check once
// at scene start.
class DataTableCreater : public Component {
  public:
    static constexpr const char* kNoInternetAlert =
        "No internet connection! kindly check your Wifi/Cellular connection and try again..";
    static constexpr const char* kRootedDeviceAlert =
        "This device failed the integrity check. The game closes when you close this message.";

    inline static SceneInstance<DataTableCreater> _instance;
    // The cached builder, looked up again among the loaded scenes when it is
    // gone; nullptr when the menu has none.
    static DataTableCreater* Instance() { return _instance.Find(); }

    Handle<Text> menuCashText;
    // Filled from the popups on first use, and again once a template is destroyed.
    Handle<GameObject> templateForTrans, containerForTrans;
    Handle<GameObject> templateForLeaderboard, containerForLeaderboard;
    Handle<GameObject> templateForInvites, containerForInvites;
    Handle<GameObject> templateForReferralHistory, containerForReferralHistory;
    double stoshi = 0;
    std::string Stoshitxt;
    std::string OrbixPointText;
    bool isCalledDone = false;
    std::string eventName;
    // The leaderboard, invite and reward rows; transaction rows are not kept.
    std::optional<RowList> entries;

    void dataFillInTable(const std::string& amount, const std::string& currency,
                         const std::string& market, const std::string& email,
                         const std::string& status, int i);
    void LbEntriesInTable(const std::string& score, const std::string& email, int i);
    void InviteEntriesInTable(const std::string& email, int i);
    void ReferralHistoryEntriesInTable(const std::string& email, std::int32_t amount, int i);
    void DestroryAllTableEntries();

    bool IsInternetConnection();
    void SetCalled();
    void Called();

    // The cash display: n as a double, in thousands with "K" above 999.
    static std::string CashText(std::int32_t n);

    void Start() override;
    void Update() override;

  private:
    // The tracked list, created with the first tracked row.
    RowList& Entries();
    // An invite or reward row: both lists share the referral popup's pair,
    // each with its own cache.
    void ReferralRow(Handle<GameObject>& rowTemplate, Handle<GameObject>& container,
                     const std::string& text, int i);
};

}  // namespace citydrive
