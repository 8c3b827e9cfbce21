#pragma once

namespace citydrive::scenes {

struct MainMenuParts;

// The push notifications of the main menu: the notifications switch and the
// inbox, plus the scene's listener of the push-messaging SDK. Object names,
// which tests and the autopilot click and read:
//
// "NotificationSettingsButton" opens (logged in only) the settings panel
// "NotificationSettingsPanel": the switch "NotificationSwitch" (a slider, 0
//   off, 1 on; opening the panel shows it as the scene's serverStatus says
//   and registers that), its background "NotificationSwitchBackground",
//   "NotificationSettingsCloseButton"
// "InboxButton" with the unread badge "UnreadBadge" (label "UnreadCountText")
//   opens (logged in only) "InboxPanel": the rows' container "InboxList" with
//   the row template "template" (children "SubjectText", "DescriptionText",
//   "DateText", the row's button "bgImage", the markers "EmailReadImage" and
//   "EmailUnreadImage"); rows are its copies "template(Clone)";
//   "InboxCloseButton"
// details panel "NotificationDetailsPanel": content
//   "NotificationDetailsContent" with the labels "NotificationDetailsSubject",
//   "NotificationDetailsDate", "NotificationDetailsMessage";
//   "NotificationDetailsCloseButton"
// the inbox component's object "NotificationInbox"; the SDK's listener "PushMessaging"
void BuildInboxScreens(const MainMenuParts& parts);

}  // namespace citydrive::scenes
