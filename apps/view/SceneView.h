#pragma once
#include <SDL.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "view/Painter.h"
#include "view/UiLayout.h"

namespace citydrive {
class Engine;
class GameObject;
class Gameplay;
}  // namespace citydrive

namespace citydrive::scenes {
class CityMap;
}  // namespace citydrive::scenes

namespace citydrive::view {

// One thing the screen shows of the city, where it shows it.
struct WorldItem {
    enum class Kind {
        Street,
        Block,
        Checkpoint,
        PickUp,
        DropOff,
        Walker,
        TrafficCar,
        Vehicle,
        Fireworks
    };
    Kind kind = Kind::Street;
    Vector3 position;
    float heading = 0;
    Handle<GameObject> object;
    SDL_FPoint screen{};
};

// Draws the loaded scenes on a renderer: the level's city from above,
// following the player's vehicle, and over it (or alone) the UI objects.
// It reads the scene graph and changes nothing in it.
class SceneView {
  public:
    SceneView(SDL_Renderer* renderer, const std::string& fontPath);

    // Call once a frame, after the engine's frame: the view notes which
    // panels showed when, for popups and the toast's animation.
    void Observe(Engine& engine);
    void Draw(Engine& engine, int width, int height);
    // Places the controls as Draw would, without drawing: enough to find
    // where a control is.
    void LayOut(Engine& engine, int width, int height);

    // What the last Draw showed.
    const std::vector<UiItem>& ui() const { return ui_; }
    const std::vector<WorldItem>& world() const { return world_; }
    // The drawn item of the object with this name, or nullptr.
    const UiItem* Find(std::string_view objectName) const;
    // The control the pointer is over at (x, y), or nullptr.
    const UiItem* ControlAt(float x, float y) const;
    SDL_FPoint ToScreen(const Vector3& world) const;
    float pixelsPerMetre() const { return pixelsPerMetre_; }
    // Whether the camera holds still (a cut-scene camera is on).
    bool cameraHeld() const { return held_; }

    // Scrolls a screen taller than the window (positive: further down).
    void Scroll(float pixels) { layout_.Scroll(pixels); }

    // Where the pointer is, for the hovered look; none when it left.
    void SetPointer(std::optional<SDL_FPoint> at) { pointer_ = at; }

    // The field the keyboard types into, or the button Enter presses.
    void SetFocus(GameObject* field);
    GameObject* focus() const { return focus_.get(); }

    Painter& painter() { return painter_; }

  private:
    bool DrawWorld(Engine& engine);
    void DrawCity(const scenes::CityMap& city);
    void DrawMarkers(Engine& engine);
    void DrawWalkers(Engine& engine, const Gameplay& game);
    void DrawTraffic(Engine& engine);
    void DrawVehicle(Engine& engine, const Gameplay& game, GameObject& vehicle);
    void DrawCutSceneBars();
    void DrawUi();
    void DrawPanel(const UiItem& item);
    void DrawButton(const UiItem& item);
    void DrawField(const UiItem& item);
    void DrawText(const UiItem& item);
    void DrawImage(const UiItem& item);
    // Pixels a canvas unit, as the layout scaled the canvas.
    float UiScale() const;
    void AddWorld(WorldItem::Kind kind, const Vector3& at, float heading, GameObject* object);
    bool InView(const Vector3& at, float reach) const;

    Painter painter_;
    UiLayout layout_;
    std::vector<UiItem> ui_;
    std::vector<WorldItem> world_;
    Handle<GameObject> focus_;
    std::optional<SDL_FPoint> pointer_;
    Vector3 camera_;
    bool held_ = false;
    float pixelsPerMetre_ = 8;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace citydrive::view
