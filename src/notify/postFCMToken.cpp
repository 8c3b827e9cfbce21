/*
 * Keeps the switch's picture in step with its slider on each Update, and sends the stored push
 * token with the chosen state in one PUT. Control runs one way: setSliderStatus moves the slider
 * to match serverStatus and calls getSliderStatus, which reads the slider into currentStatus and
 * Status and calls postToken, which builds the body. Entering later in the chain skips the earlier
 * steps, so postToken on its own sends whatever Status last held.
 */
#include "notify/postFCMToken.h"

#include <cmath>

#include "account/AccountCall.h"
#include "account/AuthenticatedRequest.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/engine/Engine.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"

namespace citydrive {

void postFCMToken::Update() {
    const Slider* slider = notificationSlider.get();
    Image* background = BackgroundImage.get();
    if (slider == nullptr || background == nullptr) {
        return;
    }
    // Only the two ends say on or off; a slider caught in between keeps the picture.
    if (slider->value() == 1) {
        background->sprite = EnabledImage;
    } else if (slider->value() == 0) {
        background->sprite = DisabledImage;
    }
}

void postFCMToken::setSliderStatus() {
    Slider* slider = notificationSlider.get();
    if (slider == nullptr) {
        Log().warn("the notifications switch has no slider");
        return;
    }
    // Showing the state is not the player moving the switch: the one send is below.
    slider->SetValueWithoutNotify(serverStatus ? 1.0f : 0.0f);
    getSliderStatus();
}

// Without a slider nothing is sent and both status fields keep their values.
void postFCMToken::getSliderStatus() {
    const Slider* slider = notificationSlider.get();
    if (slider == nullptr) {
        Log().warn("the notifications switch has no slider");
        return;
    }
    // Truncation makes a slider just short of the end count as off: 0.99 becomes 0, so Status is
    // false.
    currentStatus = static_cast<std::int32_t>(std::trunc(slider->value()));
    Status = currentStatus == 1;
    postToken();
}

void postFCMToken::postToken() {
    bodyVariables body;
    body.fcmToken = Prefs::GetString(PreferenceKeys::kFcmToken);
    body.gameId = kRegistrationGameId;
    body.notification = Status;
    currentRequest = AuthenticatedRequest("PUT", GameConfig::baseUrl + "user/fcm", body);
    currentRequest.ignoreHttpErrors = true;
    AccountCall<bodyVariables>(*this, currentRequest, "failure in sending fcm token",
                               [](postFCMToken* /*registration*/, bodyVariables& /*answer*/) {
                                   // The client is shared, so this clears the default parameters
                                   // for its other users too.
                                   HttpClient::Shared().ClearDefaultParams();
                                   Log().info("FCM Token Sent");
                               });
}

}  // namespace citydrive
