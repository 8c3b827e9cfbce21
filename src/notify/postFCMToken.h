#pragma once
#include <cstdint>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneInstance.h"
#include "platform/http/HttpError.h"
#include "platform/http/JsonRecord.h"
#include "platform/http/RequestOptions.h"

namespace citydrive {

class Image;
class Slider;

// The notifications switch of the menu: a slider at 0 (off) or 1 (on) whose
// background follows it, and the registration of the device's push token
// with the player's choice at the backend.
class postFCMToken : public Component {
  public:
    // The body of PUT "user/fcm", and the answer read back into it.
    struct bodyVariables {
        std::string fcmToken;
        std::int32_t gameId = 0;
        bool notification = false;
        std::string message;
        CITYDRIVE_RECORD(bodyVariables, fcmToken, gameId, notification, message)
    };
    // A constant of this request, apart from the game id of the score calls.
    static constexpr std::int32_t kRegistrationGameId = 2;

    inline static SceneInstance<postFCMToken> _instance;
    // _instance, or the active switch of the loaded scenes (then kept).
    static postFCMToken* Instance() { return _instance.Find(); }

    // ---- Set in the scene ----
    Handle<Slider> notificationSlider;
    std::string EnabledImage;
    std::string DisabledImage;
    Handle<Image> BackgroundImage;
    bool serverStatus = false;

    // ---- Set by the code ----
    std::int32_t currentStatus = 0;
    bool Status = false;
    RequestOptions currentRequest;

    void Update() override;

    // Bound in the scene; each ends in postToken.
    void setSliderStatus();
    void getSliderStatus();
    void postToken();
};

}  // namespace citydrive
