#pragma once
#include <SDL.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/ui/RectTransform.h"

namespace citydrive {
class Engine;
class GameObject;
}  // namespace citydrive

namespace citydrive::view {

// One thing the screen shows of the UI objects, where it shows it.
struct UiItem {
    enum class Kind { Panel, Text, Button, Field, Slider, Image };
    enum class Align { Left, Centre, Right };
    Kind kind = Kind::Panel;
    SDL_FRect rect{};
    Handle<GameObject> object;
    std::string name;
    // What is written on it: a text, a button's label, a field's shown text.
    std::string text;
    // Written greyed in an empty field: what it asks for.
    std::string placeholder;
    int fontSize = 16;
    bool bold = false;
    Align align = Align::Left;
    Color color;
    // A panel drawn as a box (its scene gives it a backdrop); others only
    // hold their children.
    bool box = false;
    // A button, field or slider that reacts to the pointer.
    bool enabled = true;
    bool focused = false;
    bool hovered = false;
    // The popup in front.
    bool newest = false;
    bool toast = false;
    // The veil over the screen beneath a popup: nothing under it is pressed.
    bool dim = false;
    // Drawn over the city: a text gets a shadow to stand out.
    bool overWorld = false;
    float alpha = 1;
    // An image's fill, a slider's place between its ends (0 to 1).
    float fill = 1;
    // Only this part of it shows: a list's rows scroll inside the list.
    bool clipped = false;
    SDL_FRect clip{};
};

// Places the UI objects where their scenes put them: each root object with
// a rect transform is a canvas of the reference size, scaled to fit the
// window; every object stands in its parent's rectangle by its anchors, so a
// resized window keeps the layout. The view adds no place of its own.
//
// What opened last is drawn last, as a player expects: a screen covering
// the canvas (its backdrop) hides what lies beneath, a popup stands over a
// dimmed veil, and a panel that plays an animation is a toast, fading over
// its animation's length. A list whose rows run past its rectangle shows
// them clipped to it, and the wheel scrolls the front one.
class UiLayout {
  public:
    // Notes which panels show now and since when; call once a frame.
    void Observe(Engine& engine);
    std::vector<UiItem> Build(Engine& engine, float width, float height, bool overWorld,
                              const GameObject* focused);

    // Moves the front list's rows up (positive) or down; the next Build
    // keeps them within the list.
    void Scroll(float pixels) { scroll_ = std::clamp(scroll_ + pixels, 0.0f, mostScroll_); }
    float scroll() const { return scroll_; }

    // "PlayButton" -> "Play", "LevelButton12" -> "Level 12": a control's
    // name as a player would say it, for finding a control by its words.
    static std::string Readable(const std::string& objectName);

  private:
    struct Seen {
        std::weak_ptr<GameObject> object;
        double since = 0;
    };
    struct Pass;
    double SinceOf(const GameObject& panel) const;
    // Walks the layers the canvases held, each over what came before it.
    void DrawLayers(Pass& pass, const UiRect& canvas) const;
    void ScrollFrontList(Pass& pass);
    void AddToasts(Pass& pass, double now) const;

    std::map<const GameObject*, Seen> seen_;
    std::weak_ptr<GameObject> sceneMark_;
    double sceneSince_ = 0;
    float scroll_ = 0;
    // How far the last Build's front list could scroll.
    float mostScroll_ = 0;
};

}  // namespace citydrive::view
