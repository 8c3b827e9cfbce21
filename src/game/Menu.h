#pragma once
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {

class GameObject;
class Text;

// The main menu: the coin balance, the timed pause between its panels, the
// steering choice, sound, the store and web links, and quitting.
class Menu : public Component {
  public:
    Handle<GameObject> loading;
    Handle<Text> TotalCoins;
    // 0 first panel, 1 shown during the pause after PlayGame, 2 the panel that
    // follows it, 3 hidden when 2 opens.
    std::vector<Handle<GameObject>> panels;

    void OnEnable() override;

    void PlayGame();
    void PlayDelay();
    void PlayDelayAdd();
    void Steering();
    void Touch();
    void SoundOff();
    void SoundOn();
    void MM();
    void Rate();
    void PP();
    void UTM();
    void Quit();

  private:
    void SetPanel(std::size_t index, bool active);
};

}  // namespace citydrive
