/*
 * Follows the toast and the menu's cash text for the transcript, and reads the leaderboard and
 * referral screens. The follower keeps handles to the two labels, renewed with each loaded scene,
 * and a hook at the end of the frame reports a text when it differs from the last one seen. The
 * screen steps click, wait and turn rows into text through one reader, and the results stay in the
 * journey's fields for its accessors. A popup has to be opened before its lists are asked for.
 */
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "GameRunner.h"
#include "PlayerJourney.h"
#include "Transcript.h"
#include "account/UserLoginHandler.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/sdk/Clipboard.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/Text.h"

namespace citydrive {

// What the transcript last said of the toast and the cash text; the labels
// are looked up again with each scene (the toast's hides until it shows).
struct PlayerJourney::Follower {
    Handle<Text> toast;
    Handle<Text> cash;
    std::string lastToast;
    std::string lastCash;
};

// The journey owns the follower and the engine's callbacks hold it weakly: once the journey is
// gone, lock() fails and the hook returns before it uses this. Call it before the scene loads, as
// the labels are looked up only on that event.
void PlayerJourney::FollowToastsAndCash() {
    follower_ = std::make_shared<Follower>();
    const std::weak_ptr<Follower> weak = follower_;
    runner_.engine().sceneLoaded().AddListener([weak](Scene&) {
        if (auto follower = weak.lock()) {
            const UserLoginHandler* account = UserLoginHandler::Instance.get();
            follower->toast = account != nullptr ? account->toaster.toastMsg : Handle<Text>{};
            GameObject* cash = GameObject::Find("MenuCashText");
            follower->cash =
                Handle<Text>::From(cash != nullptr ? cash->GetComponent<Text>() : nullptr);
        }
    });
    runner_.engine().AddEndOfFrameHook([weak, this] {
        auto follower = weak.lock();
        if (!follower) {
            return;
        }
        if (Text* toast = follower->toast.get();
            toast != nullptr && toast->text != follower->lastToast) {
            // Remembered even when empty, so a message shown, cleared and shown again is told
            // twice, while one that stays up is told once.
            follower->lastToast = toast->text;
            if (!toast->text.empty()) {
                transcript_.Line("toast: \"" + toast->text + "\"");
            }
        }
        if (Text* cash = follower->cash.get();
            cash != nullptr && cash->text != follower->lastCash) {
            follower->lastCash = cash->text;
            transcript_.Line("menu cash: \"" + cash->text + "\"");
        }
    });
}

long PlayerJourney::CashAmount(const std::string& text) {
    if (text.empty()) {
        return -1;
    }
    const bool thousands = text.back() == 'K';
    const std::string number = thousands ? text.substr(0, text.size() - 1) : text;
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // The whole text must be a number: "K" alone leaves nothing to parse and "12a" stops at the a,
    // and both give -1.
    if (number.empty() || end != number.c_str() + number.size()) {
        return -1;
    }
    // Rounded because a decimal fraction may land just below its value: 1.005 * 1000 is
    // 1004.999... in a double, which a cast would cut to 1004.
    return std::lround(thousands ? value * 1000 : value);
}

std::vector<std::string> PlayerJourney::ReadRows(std::string_view container,
                                                 std::string_view list) {
    std::vector<std::string> rows;
    GameObject* parent = GameObject::Find(container);
    for (int c = 0; parent != nullptr && c < parent->transform().childCount(); ++c) {
        GameObject& row = parent->transform().GetChild(c).gameObject();
        // The lists of a popup share one container, so rows that are inactive or destroyed must
        // not be read into the next list.
        if (!row.activeSelf() || row.IsDestroyed()) {
            continue;
        }
        std::string line;
        for (Text* text : row.GetComponentsInChildren<Text>()) {
            line += (line.empty() ? "" : " | ") + text->text;
        }
        // The index comes from the row's place at 55 units a row, not from the child order: y =
        // -55 gives 1 - 1 = 0 and y = -165 gives 3 - 1 = 2. It is only printed; the returned rows
        // keep the order of the children.
        const long index = std::lround(-row.transform().anchoredPosition.y / 55.0f) - 1;
        transcript_.Line(fmt::format("{} row {}: {}", list, index, line));
        rows.push_back(line);
    }
    if (rows.empty()) {
        transcript_.Line(fmt::format("{}: no rows", list));
    }
    return rows;
}

bool PlayerJourney::OpenLeaderboard() {
    transcript_.Line("leaderboard: opening it from the menu");
    if (!Click("MenuLeaderboardButton")) {
        return false;
    }
    if (!WaitShown("LeaderboardPopup")) {
        return Fail("the leaderboard did not open; the alert said \"" + TextOf("AlertText") + "\"");
    }
    if (!runner_.screens().Settle()) {
        return Fail(runner_.screens().failure());
    }
    liveTimerShown_ = ScreenDriver::IsShown("LiveEventTimer");
    transcript_.Line(liveTimerShown_ ? "leaderboard: the live-event timer is shown"
                                     : "leaderboard: no live-event timer");
    leaderboardRows_ = ReadRows("LeaderboardRows", "leaderboard");
    return true;
}

// The caller's rows are replaced only once the screen has settled, so a failed click or wait
// leaves the earlier list in place.
bool PlayerJourney::ShowList(std::string_view button, std::string_view container,
                             std::string_view list, std::vector<std::string>& rows) {
    transcript_.Line(fmt::format("{}: asking for them", list));
    if (!Click(button)) {
        return false;
    }
    if (!runner_.screens().Settle()) {
        return Fail(runner_.screens().failure());
    }
    rows = ReadRows(container, list);
    return true;
}

bool PlayerJourney::ShowPreviousWinners() {
    return ShowList("LeaderboardPreviousWinnersButton", "LeaderboardRows", "previous winners",
                    previousWinnerRows_);
}

bool PlayerJourney::CloseLeaderboard() { return Click("LeaderboardCloseButton"); }

bool PlayerJourney::OpenReferrals() {
    transcript_.Line("referrals: opening them from the menu");
    if (!Click("MenuReferralButton")) {
        return false;
    }
    if (!WaitShown("ReferralPopup")) {
        return Fail("the referral popup did not open; the alert said \"" + TextOf("AlertText") +
                    "\"");
    }
    codeShown_ = TextOf("ReferralCodeText");
    transcript_.Line("referrals: the code shown is \"" + codeShown_ + "\"");
    if (!Click("ReferralCopyButton")) {
        return false;
    }
    // The clipboard is read a frame after the click; its text is kept beside the shown code and
    // not compared with it here.
    runner_.engine().RunFrame();
    copied_ = Clipboard::text();
    transcript_.Line("clipboard: \"" + copied_ + "\"");
    return true;
}

bool PlayerJourney::ShowReferralInvites() {
    return ShowList("ReferralInvitesButton", "ReferralRows", "invites", inviteRows_);
}

bool PlayerJourney::ShowReferralRewards() {
    return ShowList("ReferralRewardsButton", "ReferralRows", "rewards", rewardRows_);
}

bool PlayerJourney::CloseReferrals() { return Click("ReferralCloseButton"); }

}  // namespace citydrive
