#include "account/UserLoginHandler.h"
#include "platform/sdk/Application.h"
#include "platform/sdk/AudioListener.h"

namespace citydrive {

void UserLoginHandler::SoundToggle() {
    // Only reports the state; the scene's listeners switch the sound.
    if (AudioListener::volume() == 0.0f) {
        SounOnEvent.Invoke();
    } else {
        SounOffEvent.Invoke();
    }
}

void UserLoginHandler::ViewMorePP(const std::string& url) { Application::OpenURL(url); }

void UserLoginHandler::OpenCryptoAppStore(const std::string& url) { Application::OpenURL(url); }

}  // namespace citydrive
