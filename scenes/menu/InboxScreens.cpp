/*
 * Builds the notification parts of the main menu: a settings pop-up with an on/off switch, an
 * inbox with an unread badge and a details pop-up, and the object that carries the push messaging
 * components. The code creates the objects, hands their handles to the components that fill them,
 * and hooks a refresh to the opening of each of the two button-opened pop-ups. Components must
 * have their references before a player can open a pop-up, so the hooks are added after the
 * references are set.
 */
#include "scenes/menu/InboxScreens.h"

#include <memory>

#include "account/UserLoginHandler.h"
#include "notify/GetUserNotification.h"
#include "notify/PushMessagingInitialization.h"
#include "notify/SendMessageusingPushService.h"
#include "notify/postFCMToken.h"
#include "platform/ui/Bind.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Slider.h"
#include "scenes/MainMenuScene.h"
#include "scenes/SceneKit.h"

namespace citydrive::scenes {

namespace {
// Both names go to the switch component as well, which can then change the background picture with
// the state.
constexpr const char* kSwitchOn = "switch_on";
constexpr const char* kSwitchOff = "switch_off";
// Notifications start off until the player turns them on.
constexpr bool kServerStatus = false;

// The slider and the registration component share one object. Each call makes its own
// first-opening flag, so a rebuilt menu starts with it false again.
void BuildSwitch(GameObject& root, UserLoginHandler& account) {
    Button& open = MakeButton("NotificationSettingsButton", &root);
    GameObject& settings = Panel("NotificationSettingsPanel", &root, false);
    // Starts with the off picture, in keeping with kServerStatus being false; change the two
    // together.
    Image& background = Picture("NotificationSwitchBackground", &settings, kSwitchOff);
    GameObject& switchObject = Panel("NotificationSwitch", &settings);
    auto& slider = switchObject.AddComponent<Slider>();
    auto& registration = switchObject.AddComponent<postFCMToken>();
    registration.notificationSlider = slider.handle<Slider>();
    registration.EnabledImage = kSwitchOn;
    registration.DisabledImage = kSwitchOff;
    registration.BackgroundImage = background.handle<Image>();
    registration.serverStatus = kServerStatus;
    // The player moving the switch; showing it does not count as a move.
    Bind(slider.onValueChanged, registration, &postFCMToken::getSliderStatus);
    // The scene's state is shown and registered at the first opening of a
    // scene's life only: each later opening shows the player's last choice,
    // which a second setSliderStatus would overwrite (and send) behind them.
    const Handle<postFCMToken> registrationH = registration.handle<postFCMToken>();
    // careful: the hook calls a copy of its listener, so the flag is shared.
    auto shownOnce = std::make_shared<bool>(false);
    // First opening: the flag is false, becomes true, and setSliderStatus runs. Second opening:
    // the flag is true and the hook returns at once. If the component has gone, the hook returns
    // before touching the flag.
    OpensPopup(open, account, settings, [registrationH, shownOnce] {
        postFCMToken* r = registrationH.get();
        if (r == nullptr || *shownOnce) {
            return;
        }
        *shownOnce = true;
        r->setSliderStatus();
    });
    Popup(settings, "Notifications", "NotificationSettingsCloseButton");
}

void BuildInbox(GameObject& root, UserLoginHandler& account) {
    Button& open = MakeButton("InboxButton", &root);
    // A child of the inbox button, so it moves and hides with it; it stays hidden until there is
    // something to show.
    GameObject& badge = Panel("UnreadBadge", &open.gameObject(), false);
    Text& count = Label("UnreadCountText", &badge);

    GameObject& inboxPanel = Panel("InboxPanel", &root, false);
    GameObject& list = Panel("InboxList", &inboxPanel);
    // The hidden pattern row lies inside the list that is also the container, so the list has this
    // child even with no notifications.
    GameObject& row = Panel("template", &list, false);
    Label("SubjectText", &row);
    Label("DescriptionText", &row);
    Label("DateText", &row);
    MakeButton("bgImage", &row);
    Picture("EmailReadImage", &row, "mail_read");
    Picture("EmailUnreadImage", &row, "mail_unread");
    Popup(inboxPanel, "Inbox", "InboxCloseButton");

    // No button opens this pop-up here; the inbox component gets its handle as DetailsPanel.
    GameObject& details = Panel("NotificationDetailsPanel", &root, false);
    GameObject& content = Panel("NotificationDetailsContent", &details);
    Label("NotificationDetailsSubject", &content);
    Label("NotificationDetailsDate", &content);
    Label("NotificationDetailsMessage", &content);
    Popup(details, "Notification", "NotificationDetailsCloseButton");

    // The component sits on its own object beside the panels, so closing the inbox does not
    // deactivate it.
    auto& inbox =
        GameObject::Create("NotificationInbox", &root).AddComponent<GetUserNotification>();
    inbox.templateForNotification = row.handle();
    inbox.containerForNotification = list.handle();
    // Only the content is the pattern for the details; the whole pop-up around it is handed over
    // separately in the next line.
    inbox.templateForNotificationDetails = content.handle();
    inbox.DetailsPanel = details.handle();
    inbox.UnreadImage = badge.handle();
    inbox.UnreadCountText = count.handle<Text>();
    const Handle<GetUserNotification> inboxH = inbox.handle<GetUserNotification>();
    // The list is brought up to date at each opening, not just the first, unlike the switch above.
    OpensPopup(open, account, inboxPanel, [inboxH] {
        if (GetUserNotification* i = inboxH.get()) {
            i->checkforClone();
        }
    });
}
}  // namespace

void BuildInboxScreens(const MainMenuParts& parts) {
    GameObject& root = Panel("NotificationScreens", parts.canvas);
    BuildSwitch(root, *parts.account);
    BuildInbox(root, *parts.account);

    // Created without a parent, so it does not hang under the canvas as the screens do.
    GameObject& push = GameObject::Create("PushMessaging");
    push.AddComponent<PushMessagingInitialization>();
    push.AddComponent<SendMessageusingPushService>();
}

}  // namespace citydrive::scenes
