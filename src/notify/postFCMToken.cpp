#include "notify/postFCMToken.h"

#include <cmath>

#include "account/AuthenticatedRequest.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/StaticReset.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"

namespace citydrive {

Handle<postFCMToken> postFCMToken::_instance;

namespace {
const StaticReset resetPostFcmToken{[] { postFCMToken::_instance.reset(); }};
}  // namespace

postFCMToken* postFCMToken::Instance() {
    if (postFCMToken* kept = _instance.get()) {
        return kept;
    }
    postFCMToken* found = FindObjectOfType<postFCMToken>();
    _instance = Handle<postFCMToken>::From(found);
    return found;
}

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

void postFCMToken::getSliderStatus() {
    const Slider* slider = notificationSlider.get();
    if (slider == nullptr) {
        Log().warn("the notifications switch has no slider");
        return;
    }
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
    HttpClient::Shared()
        .Put<bodyVariables>(currentRequest)
        .Then([](bodyVariables&) {
            HttpClient::Shared().ClearDefaultParams();
            Log().info("FCM Token Sent");
        })
        .Catch(&postFCMToken::failedOnSendingToken);
}

void postFCMToken::failedOnSendingToken(const HttpError& err) {
    Log().warn("{}", err.message);
    Log().warn("failure in sending fcm token");
    Log().warn("{}", err.responseText);
}

}  // namespace citydrive
