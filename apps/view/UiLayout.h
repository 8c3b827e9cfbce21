#pragma once
#include <SDL.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "view/Painter.h"

namespace citydrive {
class Engine;
class GameObject;
}  // namespace citydrive

namespace citydrive::view {

// One thing the screen shows of the UI objects, where it shows it.
struct UiItem {
    enum class Kind { Panel, Text, Button, Field, Slider, Image };
    Kind kind = Kind::Panel;
    SDL_FRect rect{};
    Handle<GameObject> object;
    std::string name;
    // What is written on it: a text, a button's label, a field's shown text.
    std::string text;
    // Written greyed in an empty field: what it asks for.
    std::string placeholder;
    int fontSize = 16;
    // Room kept free at the right end of a button for its badge.
    float inset = 0;
    Color color;
    // A button, field or slider that reacts to the pointer.
    bool enabled = true;
    bool focused = false;
    // The panel that showed last: a popup, outlined.
    bool newest = false;
    bool toast = false;
    // The veil over the screen beneath a popup: nothing under it is pressed.
    bool dim = false;
    float alpha = 1;
    // An image's fill, a slider's place between its ends (0 to 1).
    float fill = 1;
};

// Lays out the UI objects of the loaded scenes without knowing any screen:
// each root object with a rect transform is a canvas; its panels stack in a
// column, each panel's controls flow in rows, a panel inside a panel is a
// box of its own. The scenes give no places, so the view chooses them.
//
// The panel that showed last (after the scene began) is outlined, and the
// part of its canvas that holds it goes to the top, where a popup belongs,
// so that it is in sight and nothing covers another control. A panel that
// plays an animation is a toast,
// floating at the bottom and fading over its animation's length. Over a
// level the column stands at the bottom, under the canvas's own texts.
class UiLayout {
  public:
    using Measure = std::function<TextSize(const std::string&, int)>;

    // Notes which panels show now and since when; call once a frame.
    void Observe(Engine& engine);
    std::vector<UiItem> Build(Engine& engine, float width, float height, bool overWorld,
                              const Measure& measure, const GameObject* focused);

    // Moves a screen taller than the window up (positive) or down; the
    // next Build keeps it within the content.
    void Scroll(float pixels) { scroll_ = std::clamp(scroll_ + pixels, 0.0f, mostScroll_); }
    float scroll() const { return scroll_; }
    // How tall the last Build's content was, scrolling left out.
    float contentHeight() const { return contentHeight_; }

    // "PlayButton" -> "Play", "LevelButton12" -> "Level 12": a control's
    // label when the scene gives it no text.
    static std::string Readable(const std::string& objectName);

  private:
    struct Seen {
        std::weak_ptr<GameObject> object;
        double since = 0;
    };
    struct Pass;
    double SinceOf(const GameObject& panel) const;

    std::map<const GameObject*, Seen> seen_;
    std::weak_ptr<GameObject> sceneMark_;
    double sceneSince_ = 0;
    float scroll_ = 0;
    // How far the last Build's content could scroll.
    float mostScroll_ = 0;
    float contentHeight_ = 0;
};

}  // namespace citydrive::view
