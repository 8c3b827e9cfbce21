#pragma once
#include <SDL.h>

#include <set>

#include "platform/engine/Handle.h"

namespace citydrive {
class Engine;
class GameObject;
}  // namespace citydrive

namespace citydrive::view {

class SceneView;

// Turns a person's mouse and keyboard into what the game's controls take:
// a press and release on a drawn button clicks it, a press on a field gives
// it the keyboard, a drag moves a slider; in a level the arrow keys or WASD
// set the vehicle controller's inputs and Escape pauses or resumes. It
// holds no game rule: every effect goes through a control or an input the
// game already offers.
class ViewInput {
  public:
    explicit ViewInput(SceneView& view) : view_(view) {}

    void Feed(Engine& engine, const SDL_Event& event);
    // Sets the vehicle's inputs from the keys held; call before each frame.
    void ApplyDriving(Engine& engine) const;

  private:
    void Press(float x, float y);
    void Release(Engine& engine, float x, float y);
    void Drag(float x);
    void Key(Engine& engine, const SDL_KeyboardEvent& key);
    // Presses the close button of the popup in front; false when none shows.
    bool CloseFrontPopup();
    void TypeText(const char* text);
    void EndEdit();

    SceneView& view_;
    Handle<GameObject> pressed_;
    bool dragging_ = false;
    std::set<SDL_Keycode> held_;
};

}  // namespace citydrive::view
