#include "view/SceneView.h"

#include <algorithm>
#include <cmath>

#include "game/Chakpoint.h"
#include "game/Gameplay.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/Rigidbody.h"
#include "platform/sdk/TrafficGroup.h"
#include "platform/sdk/TrafficWheel.h"
#include "platform/sdk/WaypointMover.h"
#include "scenes/CityMap.h"
#include "view/Icons.h"
#include "view/SdlLibrary.h"

namespace citydrive::view {

namespace {
// How much of the city the screen shows, top to bottom.
constexpr float kMetresOnScreen = 80;
constexpr float kVehicleWidth = 2.0f;
constexpr float kVehicleLength = 4.2f;

constexpr SDL_Color kBackdrop{28, 36, 56, 255};
constexpr SDL_Color kGround{86, 122, 78, 255};
constexpr SDL_Color kShadow{58, 84, 54, 255};
constexpr SDL_Color kRoof{156, 146, 134, 255};
constexpr SDL_Color kRoofEdge{112, 102, 94, 255};
constexpr SDL_Color kAsphalt{62, 64, 68, 255};
constexpr SDL_Color kLaneMark{214, 210, 186, 255};
constexpr SDL_Color kCheckpoint{255, 168, 36, 255};
constexpr SDL_Color kPickUp{255, 220, 60, 110};
constexpr SDL_Color kPickUpEdge{255, 220, 60, 255};
constexpr SDL_Color kDropOff{70, 220, 120, 110};
constexpr SDL_Color kDropOffEdge{70, 220, 120, 255};
constexpr SDL_Color kWalker{242, 204, 164, 255};
constexpr SDL_Color kWalkerEdge{60, 40, 30, 255};
constexpr SDL_Color kTrafficCar{70, 130, 222, 255};
constexpr SDL_Color kVehicle{224, 40, 40, 255};
constexpr SDL_Color kWindscreen{196, 230, 255, 255};

SDL_Color Faded(SDL_Color c, float alpha) {
    c.a = static_cast<Uint8>(std::clamp(static_cast<float>(c.a) * alpha, 0.0f, 255.0f));
    return c;
}

bool IsDefault(const Color& c) { return c == Color{}; }

bool Contains(const SDL_FRect& r, float x, float y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

float HeadingOf(const GameObject& object) {
    if (const Rigidbody* body = object.GetComponent<Rigidbody>();
        body != nullptr && body->velocity.Magnitude() > 0.5f) {
        return DirectionToHeading(body->velocity);
    }
    return object.transform().eulerAngles().y;
}

bool AnyShown(const Gameplay::ObjectList& list) {
    return std::any_of(list.begin(), list.end(), [](const Handle<GameObject>& o) {
        const GameObject* g = o.get();
        return g != nullptr && g->activeInHierarchy();
    });
}
}  // namespace

SceneView::SceneView(SDL_Renderer* renderer, const std::string& fontPath)
    : painter_(renderer, fontPath) {}

void SceneView::Observe(Engine& engine) { layout_.Observe(engine); }

void SceneView::SetFocus(GameObject* field) { focus_ = Handle<GameObject>::From(field); }

const UiItem* SceneView::Find(std::string_view objectName) const {
    for (const UiItem& item : ui_) {
        if (item.name == objectName) {
            return &item;
        }
    }
    return nullptr;
}

const UiItem* SceneView::ControlAt(float x, float y) const {
    for (auto it = ui_.rbegin(); it != ui_.rend(); ++it) {
        if (it->dim) {
            return nullptr;  // beneath a popup
        }
        const bool control = it->kind == UiItem::Kind::Button || it->kind == UiItem::Kind::Field ||
                             it->kind == UiItem::Kind::Slider;
        if (control && Contains(it->rect, x, y)) {
            return &*it;
        }
    }
    return nullptr;
}

SDL_FPoint SceneView::ToScreen(const Vector3& world) const {
    return {static_cast<float>(width_) * 0.5f + (world.x - camera_.x) * pixelsPerMetre_,
            static_cast<float>(height_) * 0.5f - (world.z - camera_.z) * pixelsPerMetre_};
}

bool SceneView::InView(const Vector3& at, float reach) const {
    const SDL_FPoint p = ToScreen(at);
    const float r = reach * pixelsPerMetre_;
    return p.x + r >= 0 && p.x - r <= static_cast<float>(width_) && p.y + r >= 0 &&
           p.y - r <= static_cast<float>(height_);
}

void SceneView::AddWorld(WorldItem::Kind kind, const Vector3& at, float heading,
                         GameObject* object) {
    world_.push_back({kind, at, heading, Handle<GameObject>::From(object), ToScreen(at)});
}

void SceneView::Draw(Engine& engine, int width, int height) {
    width_ = width;
    height_ = height;
    world_.clear();
    if (!DrawWorld(engine)) {
        painter_.Clear(kBackdrop);
    }
    LayOut(engine, width, height);
    DrawUi();
}

void SceneView::LayOut(Engine& engine, int width, int height) {
    const bool overWorld = engine.FindObjectOfType<Gameplay>() != nullptr ||
                           engine.FindObjectOfType<scenes::CityMap>() != nullptr;
    auto measure = [this](const std::string& text, int size) {
        return painter_.Measure(text, size);
    };
    ui_ = layout_.Build(engine, static_cast<float>(width), static_cast<float>(height), overWorld,
                        measure, focus());
}

bool SceneView::DrawWorld(Engine& engine) {
    Gameplay* game = engine.FindObjectOfType<Gameplay>();
    const scenes::CityMap* city = engine.FindObjectOfType<scenes::CityMap>();
    if (game == nullptr && city == nullptr) {
        return false;
    }
    pixelsPerMetre_ = static_cast<float>(height_) / kMetresOnScreen;
    GameObject* vehicle = game != nullptr ? game->vehicle() : nullptr;
    const bool vehicleShown = vehicle != nullptr && vehicle->activeInHierarchy();
    // A cut-scene or finale camera holds the view where it was.
    held_ = game != nullptr && (AnyShown(game->cam) || AnyShown(game->finalcam));
    if (vehicleShown && !held_) {
        camera_ = vehicle->transform().position();
    }
    Painter& p = painter_;
    p.Clear(kGround);
    const float m = pixelsPerMetre_;

    if (city != nullptr) {
        for (const scenes::LevelData::Block& b : city->blocks) {
            if (!InView(b.center, std::max(b.sizeX, b.sizeZ))) {
                continue;
            }
            const SDL_FPoint c = ToScreen(b.center);
            const SDL_FRect r{c.x - b.sizeX * m * 0.5f, c.y - b.sizeZ * m * 0.5f, b.sizeX * m,
                              b.sizeZ * m};
            p.FillRect({r.x + 0.8f * m, r.y + 0.8f * m, r.w, r.h}, kShadow);
            p.FillRect(r, kRoofEdge);
            p.FillRect({r.x + 2, r.y + 2, r.w - 4, r.h - 4}, kRoof);
            AddWorld(WorldItem::Kind::Block, b.center, 0, nullptr);
        }
        for (const scenes::LevelData::Street& s : city->streets) {
            const Vector3 mid = (s.from + s.to) * 0.5f;
            const float length = Vector3::Distance(s.from, s.to);
            if (!InView(mid, length * 0.5f + s.width)) {
                continue;
            }
            const float heading = DirectionToHeading(s.to - s.from);
            p.FillTurned(ToScreen(mid), s.width * m, length * m, heading, kAsphalt);
            AddWorld(WorldItem::Kind::Street, mid, heading, nullptr);
        }
        for (const scenes::LevelData::Street& s : city->streets) {
            const Vector3 mid = (s.from + s.to) * 0.5f;
            const float length = Vector3::Distance(s.from, s.to);
            if (!InView(mid, length * 0.5f + s.width)) {
                continue;
            }
            const Vector3 along = (s.to - s.from).Normalized();
            const float heading = DirectionToHeading(along);
            for (float d = s.width; d + 3 < length - s.width; d += 8) {
                p.FillTurned(ToScreen(s.from + along * (d + 1.5f)), 0.3f * m, 3 * m, heading,
                             kLaneMark);
            }
        }
    }
    if (game == nullptr) {
        return true;
    }

    for (const char* tag : {"1level", "2level"}) {
        const bool pickUp = tag[0] == '1';
        for (GameObject* marker : GameObject::FindGameObjectsWithTag(tag)) {
            const Vector3 at = marker->transform().position();
            p.FillTurned(ToScreen(at), 8 * m, 6 * m, marker->transform().eulerAngles().y,
                         pickUp ? kPickUp : kDropOff);
            p.Ring(ToScreen(at), 4.5f * m, std::max(2.0f, 0.4f * m),
                   pickUp ? kPickUpEdge : kDropOffEdge);
            AddWorld(pickUp ? WorldItem::Kind::PickUp : WorldItem::Kind::DropOff, at, 0, marker);
        }
    }
    for (Chakpoint* checkpoint : engine.FindObjectsOfType<Chakpoint>()) {
        const Vector3 at = checkpoint->transform().position();
        p.Ring(ToScreen(at), 3.2f * m, std::max(2.0f, 0.6f * m), kCheckpoint);
        AddWorld(WorldItem::Kind::Checkpoint, at, 0, &checkpoint->gameObject());
    }

    std::vector<GameObject*> walkers;
    for (const Gameplay::ObjectList* list : {&game->Passenger, &game->Walk}) {
        for (const Handle<GameObject>& h : *list) {
            if (GameObject* o = h.get(); o != nullptr && o->activeInHierarchy()) {
                walkers.push_back(o);
            }
        }
    }
    for (TrafficGroup* group : engine.FindObjectsOfType<TrafficGroup>()) {
        for (const Handle<WaypointMover>& mover : group->pedestrians) {
            if (WaypointMover* w = mover.get();
                w != nullptr && w->gameObject().activeInHierarchy()) {
                walkers.push_back(&w->gameObject());
            }
        }
    }
    for (GameObject* walker : walkers) {
        const Vector3 at = walker->transform().position();
        if (!InView(at, 2)) {
            continue;
        }
        const float r = std::max(3.0f, 0.55f * m);
        p.FillCircle(ToScreen(at), r + 1, kWalkerEdge);
        p.FillCircle(ToScreen(at), r, kWalker);
        AddWorld(WorldItem::Kind::Walker, at, 0, walker);
    }

    for (TrafficWheel* car : engine.FindObjectsOfType<TrafficWheel>()) {
        GameObject& o = car->gameObject();
        const Vector3 at = o.transform().position();
        if (!InView(at, 5)) {
            continue;
        }
        const float heading = HeadingOf(o);
        p.FillTurned(ToScreen(at), kVehicleWidth * m, 4 * m, heading, kTrafficCar);
        const Vector3 front = at + HeadingToDirection(heading) * 1.0f;
        p.FillTurned(ToScreen(front), kVehicleWidth * 0.8f * m, 0.7f * m, heading, kWindscreen);
        AddWorld(WorldItem::Kind::TrafficCar, at, heading, &o);
    }

    if (vehicleShown) {
        const Vector3 at = vehicle->transform().position();
        const float heading = vehicle->transform().eulerAngles().y;
        p.FillTurned(ToScreen(at), kVehicleWidth * m, kVehicleLength * m, heading, kVehicle);
        const Vector3 front = at + HeadingToDirection(heading) * 1.1f;
        p.FillTurned(ToScreen(front), kVehicleWidth * 0.8f * m, 0.8f * m, heading, kWindscreen);
        AddWorld(WorldItem::Kind::Vehicle, at, heading, vehicle);
        if (AnyShown(game->fire)) {
            // The finale's fireworks burst round the vehicle.
            const SDL_Color colours[] = {
                {255, 90, 90, 220}, {255, 230, 90, 220}, {120, 200, 255, 220}};
            const auto t = static_cast<float>(engine.time());
            for (int i = 0; i < 9; ++i) {
                const float a = static_cast<float>(i) * 0.7f + t;
                const Vector3 burst = at + Vector3{std::cos(a) * 9, 0, std::sin(a * 1.3f) * 9};
                p.Ring(ToScreen(burst), (1.5f + std::fmod(t * 2 + static_cast<float>(i), 2.0f)) * m,
                       2, colours[i % 3]);
            }
            AddWorld(WorldItem::Kind::Fireworks, at, 0, nullptr);
        }
    }
    if (held_) {
        const float bar = static_cast<float>(height_) * 0.09f;
        p.FillRect({0, 0, static_cast<float>(width_), bar}, {0, 0, 0, 255});
        p.FillRect({0, static_cast<float>(height_) - bar, static_cast<float>(width_), bar},
                   {0, 0, 0, 255});
    }
    return true;
}

void SceneView::DrawUi() {
    Painter& p = painter_;
    const SDL_Color white{255, 255, 255, 255};
    const SDL_Color accent{255, 196, 0, 255};
    for (const UiItem& item : ui_) {
        const float a = item.alpha;
        const SDL_FRect& r = item.rect;
        switch (item.kind) {
            case UiItem::Kind::Panel:
                if (item.dim) {
                    p.FillRect(r, {4, 6, 12, 160});
                    break;
                }
                // The panel in front is opaque: nothing beneath shows through it.
                p.FillRect(r,
                           item.newest ? Faded({22, 30, 48, 255}, a) : Faded({18, 24, 38, 205}, a));
                p.Outline(r, item.newest ? Faded(accent, a) : Faded({255, 255, 255, 50}, a),
                          item.newest ? 2 : 1);
                break;
            case UiItem::Kind::Text:
                p.DrawText(item.text, item.fontSize, {r.x + 4, r.y + 3},
                           Painter::ToSdl(item.color, a));
                break;
            case UiItem::Kind::Button: {
                SDL_Color fill = IsDefault(item.color) ? SDL_Color{52, 110, 220, 255}
                                                       : Painter::ToSdl(item.color);
                if (!item.enabled) {
                    fill = {92, 94, 104, 255};
                }
                p.FillRect(r, Faded(fill, a));
                p.Outline(r, Faded({255, 255, 255, 90}, a));
                p.DrawTextIn(item.text, item.fontSize, {r.x, r.y, r.w - item.inset, r.h},
                             Faded(item.enabled ? white : SDL_Color{200, 200, 200, 255}, a));
                break;
            }
            case UiItem::Kind::Field: {
                const SDL_Color fill = IsDefault(item.color) ? SDL_Color{240, 240, 244, 255}
                                                             : Painter::ToSdl(item.color);
                p.FillRect(r, Faded(fill, a));
                p.Outline(r, item.focused ? Faded(accent, a) : Faded({120, 120, 130, 255}, a),
                          item.focused ? 2 : 1);
                const TextSize shown = p.Measure(item.text, item.fontSize);
                const SDL_Rect clip{static_cast<int>(r.x), static_cast<int>(r.y),
                                    static_cast<int>(r.w), static_cast<int>(r.h)};
                Sdl().SDL_RenderSetClipRect(p.renderer(), &clip);
                const float textX =
                    r.x + 8 - std::max(0.0f, static_cast<float>(shown.w) + 16 - r.w);
                p.DrawText(item.text, item.fontSize,
                           {textX, r.y + (r.h - static_cast<float>(shown.h)) * 0.5f},
                           Faded({20, 20, 28, 255}, a));
                if (item.text.empty() && !item.focused) {
                    p.DrawText(item.placeholder, item.fontSize,
                               {r.x + 8, r.y + (r.h - static_cast<float>(shown.h)) * 0.5f},
                               Faded({140, 140, 150, 255}, a));
                }
                if (item.focused) {
                    p.FillRect({textX + static_cast<float>(shown.w) + 1, r.y + 6, 2, r.h - 12},
                               Faded({20, 20, 28, 255}, a));
                }
                Sdl().SDL_RenderSetClipRect(p.renderer(), nullptr);
                break;
            }
            case UiItem::Kind::Slider: {
                const SDL_FRect track{r.x, r.y + r.h * 0.4f, r.w, r.h * 0.2f};
                p.FillRect(track, Faded({92, 94, 104, 255}, a));
                p.FillRect({track.x, track.y, track.w * item.fill, track.h},
                           Faded({52, 110, 220, 255}, a));
                p.FillCircle({r.x + r.w * item.fill, r.y + r.h * 0.5f}, r.h * 0.4f,
                             Faded(white, a));
                break;
            }
            case UiItem::Kind::Image: {
                // A picture of ours is drawn as itself; any other is its
                // tint filled to its fill, never the sprite's name.
                if (Icons::Draw(p, item.text, r, a)) {
                    break;
                }
                if (item.text.empty() && IsDefault(item.color)) {
                    break;
                }
                const SDL_Color fill = IsDefault(item.color) ? SDL_Color{196, 198, 210, 255}
                                                             : Painter::ToSdl(item.color);
                p.FillRect({r.x, r.y, r.w * std::clamp(item.fill, 0.0f, 1.0f), r.h},
                           Faded(fill, a));
                p.Outline(r, Faded({255, 255, 255, 120}, a));
                break;
            }
        }
    }
}

}  // namespace citydrive::view
