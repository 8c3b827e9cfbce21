#pragma once
#include <SDL.h>

#include <cstddef>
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
// set the vehicle controller's inputs and Escape pauses or resumes; Tab and
// Enter go from field to field and button to button, Enter pressing a button. It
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
    // Where the popup in front starts among the drawn items: at its veil,
    // or 0 when none shows.
    std::size_t FrontStart() const;
    // Gives the keyboard to the next (or previous) field or button in front.
    void FocusNext(const GameObject* from, bool backwards);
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
