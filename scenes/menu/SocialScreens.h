#pragma once

namespace citydrive::scenes {

struct MainMenuParts;

// The table builder with the menu's cash text, the leaderboard popup and the
// referral popup, and the main panel's controls that open them. Object
// names, which tests and the autopilot click and read:
//
// main panel: label "MenuCashText"; buttons "MenuLeaderboardButton",
//   "MenuReferralButton" (each opens its popup for a logged-in player)
// leaderboard "LeaderboardPopup": timer "LiveEventTimer"; buttons
//   "LeaderboardLiveButton", "LeaderboardPreviousWinnersButton",
//   "LeaderboardCloseButton"; rows under "LeaderboardRows", copies of
//   "LeaderboardRowTemplate" whose "LeaderboardRowCells" hold the labels
//   "LeaderboardRowScore", "LeaderboardRowEmail", "LeaderboardRowEvent"
// referrals "ReferralPopup": label "ReferralCodeText"; buttons
//   "ReferralCopyButton", "ReferralInvitesButton", "ReferralRewardsButton",
//   "ReferralCloseButton"; rows under "ReferralRows", copies of
//   "ReferralRowTemplate" with the label "ReferralRowText"
void BuildSocialScreens(const MainMenuParts& parts);

}  // namespace citydrive::scenes
